#pragma once

#include "finding.h"

namespace burnbox::fuzz {

// Custom flash definitions: a definition encrypted into a .dat file (in
// memory, and through the extension folder as the engine loads it) decrypts
// to the same parse as its plain text; any bytes as a .dat decrypt to
// readable text that reads the same when taken again.
//
// Byte 0: bit 0 takes the key from the next 24 bytes instead of the built-in
// one; bit 1 takes the rest as a .dat file's bytes instead of a definition's
// text.
Finding check_definition(Input input);

}  // namespace burnbox::fuzz
