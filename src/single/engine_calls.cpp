#include "single/engine_calls.h"

#include "base/trace.h"
#include "flash/download_dfu.h"
#include "flash/download_firmware.h"
#include "flash/read_range.h"
#include "flash/register_helpers.h"
#include "flash/write_range.h"

namespace burnbox::single::engine {
namespace {

flash::DownloadJob job_for(std::span<uint8_t> image, uint8_t flash_type, flash::DownloadReport& bytes) {
  flash::DownloadJob job;
  job.image = image;
  job.flash_type = flash_type;
  bytes.attach(job);
  return job;
}

// Operations of the flash engine this build does not have yet fail as a
// camera that does not answer would.
Status missing(const char* name, flash::DownloadReport* bytes = nullptr) {
  trace("%s: not available in this build\n", name);
  if (bytes != nullptr) {
    bytes->status = flash::kDownloadFailed;
    bytes->percentage = flash::kPercentDone;
  }
  return kFail;
}

}  // namespace

Status download_firmware(WindowCamera& cam, const DownloadArgs& args, flash::DownloadReport& bytes) {
  flash::DownloadJob job = job_for(args.image, args.flash_type, bytes);
  job.reset_after = args.reset_after;
  job.size_from_type = args.size_from_type;
  return flash::download_firmware(*cam.fc, job);
}

Status download_dfu_puma(WindowCamera& cam, std::span<uint8_t> image, uint8_t flash_type,
                         flash::DownloadReport& bytes) {
  flash::DownloadJob job = job_for(image, flash_type, bytes);
  return flash::download_dfu_puma(*cam.fc, job);
}

Status Download_Fw(WindowCamera&, std::span<uint8_t>, uint8_t, flash::DownloadReport& bytes, int) {
  return missing("Download_Fw", &bytes);
}
Status prepare_parallel_flash(WindowCamera&) { return missing("prepare_parallel_flash"); }
Status prepare_burn(WindowCamera& cam) { return flash::prepare_burn(*cam.fc); }
Status clear_burn_bits(WindowCamera& cam) { return flash::clear_burn_bits(*cam.fc); }
Status set_boot_bit(WindowCamera& cam) { return flash::set_boot_bit(*cam.fc); }
Status clear_flash_header(WindowCamera& cam) { return flash::clear_flash_header(*cam.fc); }
Status download_mcm(WindowCamera&, std::span<uint8_t>, flash::DownloadReport& bytes, uint8_t, uint8_t) {
  return missing("download_mcm", &bytes);
}
bool exposure_ok(WindowCamera& cam) { return flash::exposure_ok(*cam.fc); }

int erase_flash(WindowCamera&, uint8_t) { return missing("erase_flash") == kOk ? 1 : 0; }

int read_range(WindowCamera& cam, std::span<uint8_t> out, uint8_t flash_type, uint32_t start, uint32_t end) {
  if (!cam.opened()) return 0;
  return flash::read_range(cam.link(), out, flash_type, start, end);
}

int write_range(WindowCamera& cam, std::span<const uint8_t> data, uint8_t flash_type, uint32_t start, uint32_t end,
                flash::DownloadReport& bytes) {
  if (!cam.opened()) return 0;
  return flash::write_range(cam.link(), data, flash_type, start, end, &bytes.status, &bytes.percentage);
}

// Until the engine's own dump read is part of this build, the whole flash is
// read as one range (the families whose dumps need more are refused).
int read_flash(WindowCamera& cam, std::span<uint8_t> out, uint8_t flash_type, uint32_t size) {
  if (cam.family() == 'n') return missing("read_flash");
  const uint32_t length = std::max<uint32_t>(size, 0x10000);
  std::vector<uint8_t> buffer(length, 0xFF);
  if (read_range(cam, buffer, flash_type, 0, length) != 1) return 1;
  std::copy_n(buffer.begin(), std::min<size_t>(out.size(), buffer.size()), out.begin());
  return 0;
}

int read_sector(WindowCamera& cam, std::span<uint8_t> out, uint32_t index, uint8_t flash_type) {
  const uint32_t start = index * 0x1000;
  std::vector<uint8_t> buffer(start + 0x1000, 0xFF);
  if (read_range(cam, buffer, flash_type, start, start + 0x1000) != 1) return 1;
  std::copy_n(buffer.begin() + start, std::min<size_t>(out.size(), 0x1000), out.begin());
  return 0;
}

bool read_parallel(WindowCamera&, std::span<uint8_t>) { return missing("read_parallel") == kOk; }
bool dump_parallel(WindowCamera&, std::span<uint8_t>) { return missing("dump_parallel") == kOk; }

}  // namespace burnbox::single::engine
