#pragma once

#include "families/family_handler.h"

// Chips whose flash service writes the image, parts of command class 6 in
// 32-byte pages, with the flash code byte at 0xC006. Two chips (stored codes
// 'f' and 'g') share the scheme and differ only by their identity and chip-
// select value.
namespace burnbox::families::paged_service {

// The scheme's first chip (stored code 'f') and its second (stored code 'g').
const FamilyHandler& handler();
const FamilyHandler& second_chip_handler();

}  // namespace burnbox::families::paged_service
