#pragma once

#include "finding.h"

namespace burnbox::fuzz {

// Rule files: cameras take values one after the other from a rule file (each
// take advancing it); no value is handed out twice; the value N steps ahead
// (as the window previews it) is the N-th take, and so is the String Rule
// dialog's preview stepped N times; only the starred characters change; a
// refused take says why and leaves the file as it was; an advance removes
// the stale temporaries a killed writer left of the file, and nothing else.
//
// Byte 0: the rule type (bit 0) and the number of takes (the rest, modulo
// 12); the rest is the rule file. Works in the program folder.
Finding check_rule(Input input);

}  // namespace burnbox::fuzz
