#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/status.h"
#include "flash/download_job.h"
#include "flash/flash_type_table.h"
#include "single/window_camera.h"

// The flash engine's download, dump, erase and range operations as the
// single-camera window calls them on one opened camera, with the window's
// status and percentage bytes. Results keep the engine's conventions, which
// differ per operation and are noted with each.
namespace burnbox::single::engine {

// Download arguments shared by the entries.
struct DownloadArgs {
  std::span<uint8_t> image;  // its size is the image length
  flash::FlashType flash_type = flash::kFlashTypeUnknown;
  bool reset_after = true;
  bool size_from_type = false;  // ClearAllFlash
};

// kOk, kFail, kUnsupported, or a failing transfer's status.
[[nodiscard]] Status download_firmware(WindowCamera& cam, const DownloadArgs& args, flash::DownloadReport& bytes);
// Family 'j': kOk, kFail or kUnsupported.
[[nodiscard]] Status download_dfu_puma(WindowCamera& cam, std::span<uint8_t> image, flash::FlashType flash_type,
                                       flash::DownloadReport& bytes);
// Family 'm' parallel flash: kOk, kFail or kUnsupported.
[[nodiscard]] Status download_loader_stream(WindowCamera& cam, std::span<uint8_t> image, flash::FlashType flash_type,
                                            flash::DownloadReport& bytes, int timeout_seconds);
// Family 'm' parallel flash: streams the flash loader image first.
[[nodiscard]] Status prepare_parallel_flash(WindowCamera& cam, flash::DownloadReport& bytes);
[[nodiscard]] Status prepare_burn(WindowCamera& cam);
[[nodiscard]] Status clear_burn_bits(WindowCamera& cam);
[[nodiscard]] Status set_boot_bit(WindowCamera& cam);
[[nodiscard]] Status clear_flash_header(WindowCamera& cam);
// Family 'l': 0 or 1. The marks are 0, 'P', 'Q' or 'R'.
[[nodiscard]] Status download_staged_parallel_flash(WindowCamera& cam, std::span<uint8_t> image,
                                                    flash::DownloadReport& bytes, uint8_t stage_mark,
                                                    uint8_t family_mark);
bool exposure_ok(WindowCamera& cam);

// kOk erased, kFail failed, kUnsupported for an unsupported flash type.
[[nodiscard]] Status erase_flash(WindowCamera& cam, flash::FlashType flash_type);
// kOk read, kFail failed (also when the camera is not open). `out` is
// indexed by flash address.
[[nodiscard]] Status read_range(WindowCamera& cam, std::span<uint8_t> out, flash::FlashType flash_type, uint32_t start,
                                uint32_t end);
// kOk written, kFail failed (also when the camera is not open). `data` is
// indexed by flash address.
[[nodiscard]] Status write_range(WindowCamera& cam, std::span<const uint8_t> data, flash::FlashType flash_type,
                                 uint32_t start, uint32_t end, flash::DownloadReport& bytes);
// kOk read, kFail failed.
[[nodiscard]] Status read_flash(WindowCamera& cam, std::span<uint8_t> out, flash::FlashType flash_type, uint32_t size);
bool read_parallel(WindowCamera& cam, std::span<uint8_t> out);
bool dump_parallel(WindowCamera& cam, std::span<uint8_t> out);

}  // namespace burnbox::single::engine
