#pragma once

#include "camera/extension_unit_channel.h"

namespace burnbox::camera {

// Whether the camera's firmware is protected against being overwritten: the
// "FWPO" signature at registers 0x0700 to 0x0703 and, for the families that
// have one, their protection bit of register 0x2045 clear. Never on families
// without a protection bit. A failed signature read
// counts as no signature; a failed read of the protection bit after a good
// signature counts as protected.
bool is_firmware_protected(ExtensionUnitChannel& channel);

}  // namespace burnbox::camera
