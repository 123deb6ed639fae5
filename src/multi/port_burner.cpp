/*
 * Carries out a port's flash operations by passing its job to the flash and download layers. The
 * burner keeps no state of its own, so what one call leaves for the next lives in the job and its
 * flash camera. store() has to come before either download call, because those pass on only the
 * camera and run what was stored there.
 */
#include "multi/port_burner.h"

#include <span>

#include "download/multi_job.h"
#include "download/verify.h"
#include "flash/flash_camera.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "multi/port_job.h"
#include "platform/key_state.h"

namespace burnbox::multi {
namespace {

// A view, not a copy: the job's image must stay unchanged in place while it is in use. A length of
// 0 gives an empty span, but -1 would become a huge size.
std::span<const uint8_t> prepared(const PortJob& job) {
  return {job.image.data(), static_cast<size_t>(job.image_length)};
}

class FlashPortBurner final : public PortBurner {
 public:
  flash::FlashType flash_type(PortJob& job) override {
    flash::XuLink* link = job.fc != nullptr ? job.fc->link() : nullptr;
    if (link == nullptr) return flash::kFlashTypeUnknown;
    return flash::detect_flash_type(*link, job.fc->state());
  }

  void store(PortJob& job) override {
    if (job.fc == nullptr) return;
    // Progress is reported through the addresses of the job's own fields, so the job must not move
    // while its download runs.
    const flash::PolledProgress progress({.status = &job.state,
                                          .percentage = &job.progress,
                                          .checksum = &job.checksums[0],
                                          .device_checksum = &job.checksums[1]});
    // The mode bytes are passed by value here, so they must be decided before this call.
    download::store_job(*job.fc, prepared(job), job.flash_type, progress, static_cast<char>(job.mode_bytes[0]),
                        static_cast<char>(job.mode_bytes[1]));
  }

  [[nodiscard]] Status download(PortJob& job) override {
    if (job.fc == nullptr) return kFail;
    // The keys are read when the download starts, not when the job is stored.
    return to_code(download::run_stored_download(*job.fc, platform::shift_and_control_held()));
  }

  [[nodiscard]] Status download_parallel(PortJob& job) override {
    if (job.fc == nullptr) return kFail;
    return to_code(download::run_stored_mcm(*job.fc));
  }

  bool verify(PortJob& job, camera::FamilyCode family) override {
    flash::XuLink* link = job.fc != nullptr ? job.fc->link() : nullptr;
    // An empty image counts as not verified, and a negative length never reaches the casts below.
    if (link == nullptr || job.image_length <= 0) return false;
    return to_code(download::compare_with_flash(*link, prepared(job), job.read_back,
                                                static_cast<uint32_t>(job.image_length), job.flash_type, family)) ==
           kOk;
  }
};

}  // namespace

std::unique_ptr<PortBurner> make_port_burner() { return std::make_unique<FlashPortBurner>(); }

}  // namespace burnbox::multi
