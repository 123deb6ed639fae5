#pragma once

#include "base/result.h"
#include "flash/download_job.h"

namespace burnbox::flash {
class FlashCamera;
}  // namespace burnbox::flash

namespace burnbox::families::dfu_stream {

// Family 'j': the image streamed to the camera's loader in blocks of the
// length of selector 10, the last block padded with 0xFF, then the loader's
// checksum (selector 11) compared with the XOR of everything sent. Every
// retry counts as an error, and a download that needed one fails even when
// the checksums match. With the reset-after flag the camera restarts at the
// end. Results: kOk, kFail, kUnsupported when the command table could not be
// set; a failure says which step it was and why.
Result download_dfu(flash::FlashCamera& fc, flash::DownloadJob& job);

// The single-camera window's form: the loader is opened with 1 + 2 × the
// camera's batch index, the failure mark goes to the camera's batch results
// when it has them, and the camera always restarts at the end.
Result download_dfu_puma(flash::FlashCamera& fc, flash::DownloadJob& job);

}  // namespace burnbox::families::dfu_stream
