#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "base/status.h"
#include "flash/download_job.h"
#include "flash/flash_type.h"
#include "flash/polled_progress.h"

namespace burnbox::flash {
class FlashCamera;
}  // namespace burnbox::flash

namespace burnbox::download {

// The multi-camera window's jobs: prepared on the window thread, run by the
// port's worker later.

// Keeps a copy of the image with the flash type and the bytes its progress
// and checksums go to. Replaces any job stored before.
void store_job(flash::FlashCamera& fc, std::span<const uint8_t> image, flash::FlashType flash_type,
               const flash::PolledProgress& progress, char first_mark = 0, char second_mark = 0);

// download_firmware with the stored job, the reset-after flag set, the
// sectors the image covers and the operator's override as the window saw
// it; 1 when no job is stored.
Result run_stored_download(flash::FlashCamera& fc, bool operator_override = false);

// download_staged_parallel_flash with the stored job and its stage marks; 1 when no job is
// stored.
Result run_stored_mcm(flash::FlashCamera& fc);

}  // namespace burnbox::download
