#pragma once

#include "families/family_handler.h"

// Chips whose boot code takes the whole image as a stream and writes it into
// the flash itself.
namespace burnbox::families::dfu_stream {

const FamilyHandler& handler();

}  // namespace burnbox::families::dfu_stream
