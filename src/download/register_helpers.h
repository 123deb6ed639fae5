#pragma once

#include "base/status.h"

namespace burnbox::flash {
class FlashCamera;
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::download {

// Register steps around the serial downloads of families 'k' and 'm'. Each
// returns the status of its last register or flash write; kFail when the
// camera has no channel.

// Register 0x2501 with bit 1 cleared.
[[nodiscard]] Status clear_burn_bits(flash::FlashCamera& fc);
// Register 0x20EB with bit 7 set.
[[nodiscard]] Status set_boot_bit(flash::FlashCamera& fc);
// Two zero bytes at flash address 0, so the controller no longer finds a
// header there (family 'n' keeps no header there: nothing is written).
[[nodiscard]] Status clear_flash_header(flash::FlashCamera& fc);
[[nodiscard]] Status clear_flash_header(flash::XuLink& link);
// Family 'k': clear_flash_header, then clear_burn_bits; family 'm':
// clear_burn_bits; other families nothing. Always kOk.
[[nodiscard]] Status prepare_burn(flash::FlashCamera& fc);

// The windows' picture check after a download: more than one of the exposure
// bits (register 0x059A, bits 6 and 7 of 0x059B) set.
bool exposure_ok(flash::FlashCamera& fc);

}  // namespace burnbox::download
