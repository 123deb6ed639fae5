#pragma once

#include <cstdint>

#include "base/result.h"
#include "flash/download_job.h"
#include "flash/flash_type.h"

namespace burnbox::flash {
class FlashCamera;
}  // namespace burnbox::flash

namespace burnbox::families::flash_loader {

struct LoaderRestart {
  // kOk when the camera runs its loader and is open again; otherwise the
  // download's result, saying why (status 27 and percentage 100 already
  // written).
  Result result;
  // The flash type for the rest of the download (the unknown type becomes the custom one).
  flash::FlashType flash_type{};
};

// Family 'n' downloads run in the controller's loader: checks that the image
// suits the camera's layout, asks the controller to restart into the loader
// (register 0x20D8 = 0x5A, or 0x20DA = 0x78 for the flash's own loader stage),
// finds the camera again by its location and readies the flash service with
// the command table and no chip-erase opcode. `stage` and `variant` are the
// values of registers 0x20DA and 0x20D9 read before. The job's operator
// override skips the checks and takes the controller's own loader.
LoaderRestart restart_into_loader(flash::FlashCamera& fc, const flash::DownloadJob& job, uint8_t stage,
                                  uint8_t variant);

}  // namespace burnbox::families::flash_loader
