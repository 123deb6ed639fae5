#pragma once

#include "flash/xu_link.h"

namespace burnbox::flash {

// Restarts the controller through its restart timer; the camera then leaves
// the bus and enumerates again. True only when every register write
// succeeded; stops at the first that fails.
bool reset_chip(XuLink& link);

}  // namespace burnbox::flash
