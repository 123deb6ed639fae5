#pragma once

#include "families/family_handler.h"

// Chips that boot whatever image header they find: the header is cleared and
// the chip restarted before the flash service writes the image.
namespace burnbox::families::header_boot_service {

const FamilyHandler& handler();

}  // namespace burnbox::families::header_boot_service
