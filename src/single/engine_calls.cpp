#include "single/engine_calls.h"

#include "base/trace.h"

namespace burnbox::single::engine {
namespace {

// The download and range operations of the flash engine are not part of
// this build yet: every call fails as a camera that does not answer would.
Status missing(const char* name) {
  trace("%s: not available in this build\n", name);
  return kFail;
}

}  // namespace

Status download_firmware(WindowCamera&, const DownloadArgs&, JobBytes& bytes) {
  bytes.status = 27;
  bytes.percent = 100;
  return missing("download_firmware");
}
Status download_dfu_puma(WindowCamera&, std::span<uint8_t>, uint8_t, JobBytes& bytes) {
  bytes.status = 27;
  bytes.percent = 100;
  return missing("download_dfu_puma");
}
Status Download_Fw(WindowCamera&, std::span<uint8_t>, uint8_t, JobBytes& bytes, int) {
  bytes.status = 27;
  bytes.percent = 100;
  return missing("Download_Fw");
}
Status prepare_parallel_flash(WindowCamera&) { return kOk; }
Status prepare_burn(WindowCamera&) { return kOk; }
Status clear_burn_bits(WindowCamera&) { return missing("clear_burn_bits"); }
Status set_boot_bit(WindowCamera&) { return missing("set_boot_bit"); }
Status clear_flash_header(WindowCamera&) { return missing("clear_flash_header"); }
Status download_mcm(WindowCamera&, std::span<uint8_t>, JobBytes& bytes, uint8_t, uint8_t) {
  bytes.status = 27;
  bytes.percent = 100;
  return missing("download_mcm");
}
bool exposure_ok(WindowCamera&) { return false; }

int erase_flash(WindowCamera&, uint8_t) { return missing("erase_flash") == kOk ? 1 : 0; }
int read_range(WindowCamera&, std::span<uint8_t>, uint8_t, uint32_t, uint32_t) {
  return missing("read_range") == kOk ? 1 : 0;
}
int write_range(WindowCamera&, std::span<const uint8_t>, uint8_t, uint32_t, uint32_t, JobBytes&) {
  return missing("write_range") == kOk ? 1 : 0;
}
int read_flash(WindowCamera&, std::span<uint8_t>, uint8_t, uint32_t) { return missing("read_flash"); }
int read_sector(WindowCamera&, std::span<uint8_t>, uint32_t, uint8_t) { return missing("read_sector"); }
bool read_parallel(WindowCamera&, std::span<uint8_t>) { return missing("read_parallel") == kOk; }
bool dump_parallel(WindowCamera&, std::span<uint8_t>) { return missing("dump_parallel") == kOk; }

}  // namespace burnbox::single::engine
