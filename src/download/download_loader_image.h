#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "base/status.h"
#include "flash/download_job.h"
#include "flash/flash_type.h"
#include "flash/progress_sink.h"

namespace burnbox::flash {
class FlashCamera;
}  // namespace burnbox::flash

namespace burnbox::download {

// Streams the 8 KiB flash loader image (the maker's file named in the
// settings, or on the bench this project's stand-in) to the camera's loader
// and checks the loader's checksum; then marks the flash as the family's
// boot code expects. kOk, kFail (also when the image may not be
// sent: `fc.refusal` says why), kUnsupported when the command table could not be set.
Result download_loader_image(flash::FlashCamera& fc, flash::FlashType flash_type,
                             flash::ProgressSink& progress = flash::ignored_progress());

// The same with the loader image's bytes already in hand.
Result download_loader_image(flash::FlashCamera& fc, std::span<const uint8_t> loader, flash::FlashType flash_type,
                             flash::ProgressSink& progress = flash::ignored_progress());

}  // namespace burnbox::download
