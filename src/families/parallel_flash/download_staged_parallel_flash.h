#pragma once

#include "base/result.h"
#include "flash/download_job.h"

namespace burnbox::flash {
class FlashCamera;
}  // namespace burnbox::flash

namespace burnbox::families::parallel_flash {

// Family 'l': the image streamed to the loader into the parallel flash. The
// stage marks ('P', 'Q', 'R' or 0) come from the window: with a first mark
// 'Q' or 'R' and register 0x004F reading 0x20, the loader keeps the boot
// block in the first 8 KiB and the stream starts at 8 KiB. A failing block is
// sent again after 5 s (up to seven times near the start of the stream, once
// later on); a checksum mismatch repeats the whole transfer once. Every retry
// counts as a failure. The camera must already run its loader. kOk or
// kFail, saying which step failed and why. The percentage runs 80 × bytes sent / length.
Result download_staged_parallel_flash(flash::FlashCamera& fc, flash::DownloadJob& job, char first_mark,
                                      char second_mark);

}  // namespace burnbox::families::parallel_flash
