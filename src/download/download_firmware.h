#pragma once

#include "base/result.h"
#include "base/status.h"
#include "camera/family_code.h"
#include "flash/download_job.h"
#include "flash/flash_type.h"

namespace burnbox::flash {
class FlashCamera;
}  // namespace burnbox::flash

namespace burnbox::download {

// Writes the job's image into the camera's flash and confirms it. Family 'j'
// streams it to the loader (download_dfu); 32-byte page parts on families
// 'f', 'g', 'h' take the page download; two-stage layouts take
// download_staged; every other case goes through the firmware's flash
// service: erase, a boot marker block at address 0 (families 'j', 'k', 'm',
// 'n', 'o'), every block but the first, a read-back compare, and the first
// block last, read back once more, so that an interrupted or failed download
// leaves a flash the controller does not boot a half-written image from.
//
// Results: kOk, kFail, kUnsupported for a flash type the families other than
// 'n' do not handle, or the failing status of the last transfer. The status
// byte ends at 25 (the result tells success from failure) or, for the early
// refusals, at 27. Family 'n' first restarts the camera into its loader and
// reopens it; with the reset-after flag it ends with the post-download
// settings and releases the camera.
Result download_firmware(flash::FlashCamera& fc, flash::DownloadJob& job);

// Flash types the downloads handle on families other than 'n': 0 to 10, 87
// and 121 to 180.
bool download_handles_type(flash::FlashType flash_type);

// Flash types of 32-byte page parts: 6 and 166 to 169.
bool is_page32_type(flash::FlashType flash_type);
// Whether a camera of this family writes a part of this type in 32-byte
// pages (the families with page mode, and a 32-byte page part).
bool writes_pages32(camera::FamilyCode family, flash::FlashType flash_type);

}  // namespace burnbox::download
