#pragma once

#include <cstdint>

#include "base/result.h"
#include "flash/download_job.h"

namespace burnbox::flash {
class FlashCamera;
}  // namespace burnbox::flash

namespace burnbox::families::loader_image {

// Family 'm': the image streamed to the loader, into the parallel flash
// (flash types 254 and 255, with their command sequences) or the serial
// flash (any other type, with its command table). On revision 0xD2 with
// parallel flash the device first computes its own checksum of what it
// wrote; the engine waits for its busy flag at most `timeout_s` seconds.
// The device checksum must equal the XOR of everything sent, and no transfer
// may have needed a retry. kOk, kFail, kUnsupported when the command table
// could not be set; a failure says which step it was and why.
Result download_loader_stream(flash::FlashCamera& fc, flash::DownloadJob& job, uint32_t timeout_s);

}  // namespace burnbox::families::loader_image
