#include "single/engine_calls.h"

#include <algorithm>

#include "download/download_firmware.h"
#include "download/parallel_flash.h"
#include "download/register_helpers.h"
#include "download/write_range.h"
#include "families/dfu_stream/download_dfu.h"
#include "families/loader_image/download_loader_stream.h"
#include "families/parallel_flash/download_staged_parallel_flash.h"
#include "flash/erase_flash.h"
#include "flash/flash_type_table.h"
#include "flash/parallel_read.h"
#include "flash/read_flash.h"
#include "flash/read_range.h"
#include "platform/key_state.h"

namespace burnbox::single::engine {
namespace {

// The single-camera window's camera takes the second slot of a batch.
constexpr int kSingleWindowBatchSlot = 1;

flash::DownloadJob job_for(std::span<uint8_t> image, flash::FlashType flash_type, flash::DownloadReport& bytes) {
  flash::DownloadJob job;
  job.image = image;
  job.flash_type = flash_type;
  job.batch_slot = kSingleWindowBatchSlot;
  bytes.attach(job);
  return job;
}

}  // namespace

Status download_firmware(WindowCamera& cam, const DownloadArgs& args, flash::DownloadReport& bytes) {
  flash::DownloadJob job = job_for(args.image, args.flash_type, bytes);
  job.reset_after = args.reset_after;
  job.size_from_type = args.size_from_type;
  job.operator_override = platform::shift_and_control_held();
  return to_code(download::download_firmware(*cam.fc, job));
}

Status download_dfu_puma(WindowCamera& cam, std::span<uint8_t> image, flash::FlashType flash_type,
                         flash::DownloadReport& bytes) {
  flash::DownloadJob job = job_for(image, flash_type, bytes);
  return to_code(families::dfu_stream::download_dfu_puma(*cam.fc, job));
}

Status download_loader_stream(WindowCamera& cam, std::span<uint8_t> image, flash::FlashType flash_type,
                              flash::DownloadReport& bytes, int timeout_seconds) {
  flash::DownloadJob job = job_for(image, flash_type, bytes);
  return to_code(families::loader_image::download_loader_stream(*cam.fc, job,
                                                                static_cast<uint32_t>(std::max(timeout_seconds, 0))));
}

Status prepare_parallel_flash(WindowCamera& cam, flash::DownloadReport& bytes) {
  flash::PolledProgress status_only({.status = &bytes.status});
  return to_code(download::prepare_parallel_flash(*cam.fc, status_only));
}
Status prepare_burn(WindowCamera& cam) { return download::prepare_burn(*cam.fc); }
Status clear_burn_bits(WindowCamera& cam) { return download::clear_burn_bits(*cam.fc); }
Status set_boot_bit(WindowCamera& cam) { return download::set_boot_bit(*cam.fc); }
Status clear_flash_header(WindowCamera& cam) { return download::clear_flash_header(*cam.fc); }

Status download_staged_parallel_flash(WindowCamera& cam, std::span<uint8_t> image, flash::DownloadReport& bytes,
                                      uint8_t stage_mark, uint8_t family_mark) {
  flash::DownloadJob job = job_for(image, flash::kFlashTypeParallel16, bytes);
  return to_code(families::parallel_flash::download_staged_parallel_flash(*cam.fc, job, static_cast<char>(stage_mark),
                                                                          static_cast<char>(family_mark)));
}

bool exposure_ok(WindowCamera& cam) { return download::exposure_ok(*cam.fc); }

Status erase_flash(WindowCamera& cam, flash::FlashType flash_type) {
  return to_code(flash::erase_flash(*cam.fc, flash_type));
}

Status read_range(WindowCamera& cam, std::span<uint8_t> out, flash::FlashType flash_type, uint32_t start,
                  uint32_t end) {
  if (!cam.opened()) return kFail;
  return to_code(flash::read_range(cam.link(), out, flash_type, start, end));
}

Status write_range(WindowCamera& cam, std::span<const uint8_t> data, flash::FlashType flash_type, uint32_t start,
                   uint32_t end, flash::DownloadReport& bytes) {
  if (!cam.opened()) return kFail;
  flash::PolledProgress progress({.status = &bytes.status, .percentage = &bytes.percentage});
  return to_code(download::write_range(cam.link(), data, flash_type, start, end, progress));
}

Status read_flash(WindowCamera& cam, std::span<uint8_t> out, flash::FlashType flash_type, uint32_t size) {
  // The dump read fills at least 64 KiB.
  std::vector<uint8_t> buffer(std::max<size_t>({size, 0x10000, out.size()}), 0xFF);
  const Status status =
      to_code(flash::read_flash(*cam.fc, buffer, flash_type, size, platform::shift_and_control_held()));
  std::copy_n(buffer.begin(), out.size(), out.begin());
  return status;
}

// The size of `out` sets how much is read. With the camera not open `out` stays untouched, so a
// caller that ignores the result should fill it beforehand, as family 'l' does with 0xFF.
bool read_parallel(WindowCamera& cam, std::span<uint8_t> out) {
  if (!cam.opened()) return false;
  return flash::read_parallel(cam.link(), out, static_cast<uint32_t>(out.size()));
}

bool dump_parallel(WindowCamera& cam, std::span<uint8_t> out) {
  if (!cam.opened()) return false;
  return flash::dump_parallel(cam.link(), out);
}

}  // namespace burnbox::single::engine
