#pragma once

#include "finding.h"

namespace burnbox::fuzz {

// The settings file: its text comes back byte for byte; after every edit the
// document reads like a fresh parse of its own text, a value set reads back,
// an erased key or section is gone, and no other key changes its value; a
// refused edit changes nothing. Through a file (UTF-8 or UTF-16) as well.
//
// Byte 0: the number of edits (low three bits) and whether one more goes
// through a file (high bit); then four bytes per edit (kind, section, key,
// value, each an index into names found in the text and a fixed list); the
// rest is the text.
Finding check_settings(Input input);

}  // namespace burnbox::fuzz
