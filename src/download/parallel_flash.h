#pragma once

#include <array>
#include <cstdint>

#include "base/result.h"
#include "base/status.h"
#include "flash/download_job.h"
#include "flash/flash_type.h"
#include "flash/progress_sink.h"

namespace burnbox::flash {
class FlashCamera;
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::download {

// The command sequences of a parallel NOR part, sent to the loader on
// selector 24: nine (address high, address low, data) triples, a chip erase
// followed by the byte-program prefix. The 16-bit part (flash type 254)
// unlocks at 0x0555 and 0x02AA, the 8-bit part (255) at 0x5555 and 0x2AAA.
constexpr size_t kParallelSequenceSize = 27;
using ParallelSequence = std::array<uint8_t, kParallelSequenceSize>;
ParallelSequence parallel_sequence(flash::FlashType flash_type);

[[nodiscard]] Status send_parallel_sequence(flash::XuLink& link, flash::FlashType flash_type);

// Family 'm' before a parallel-flash download: readies the controller for
// its loader, opens the camera again on its own port and streams the flash
// loader image into it (download_loader_image with the detected flash type).
// Other families return 0 at once. 1 when the loader image download failed,
// when the loader image may not be sent (a real camera without the maker's
// file named: nothing was sent, `fc.refusal` says why) or the camera did not
// come back.
// The loader image download reports on `progress`.
Result prepare_parallel_flash(flash::FlashCamera& fc, flash::ProgressSink& progress = flash::ignored_progress());

}  // namespace burnbox::download
