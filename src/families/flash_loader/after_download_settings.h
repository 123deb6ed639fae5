#pragma once

#include "base/result.h"

namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::families::flash_loader {

// What a family 'n' camera needs after a download to leave its loader and
// run the new image: chips 0x0E and 0x0F restart through the restart timer
// in its post-download mode and pulse the control register; other chips with
// an even identity get the mode request 0xA5. Returns the status of the last
// register access, naming the register of a failure.
Result after_download_settings(flash::XuLink& link);

}  // namespace burnbox::families::flash_loader
