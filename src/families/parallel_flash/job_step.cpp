#include "families/parallel_flash/job_step.h"

#include "base/byte_order.h"
#include "base/clock.h"
#include "base/discard.h"
#include "base/maker_ids.h"
#include "base/protocol.h"
#include "camera/register_map.h"
#include "config/burn_log.h"
#include "download/boot_block_marks.h"
#include "flash/chip_reset.h"
#include "flash/flash_bytes.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "flash/maker_assets.h"
#include "image/image_marks.h"
#include "image/image_view.h"
#include "single/engine_calls.h"
#include "single/family_step_job.h"

namespace burnbox::families::parallel_flash {
namespace {

constexpr uint32_t kStringBlockStart = 0xE000;
constexpr uint32_t kStringBlockEnd = 0xF000;
constexpr uint16_t kOldLoaderBcd = 0xBEF0;

bool is_old_reference_loader(const camera::CameraIdentity& id) {
  return id.vid == maker_ids().maker_vid && id.pid == maker_ids().reference_pid && id.bcd_device <= kOldLoaderBcd;
}

}  // namespace

// The camera is restarted into the loader, the boot block is brought up to
// date first when either side needs it, then the whole image follows.
single::StepOutcome download_in_job(single::FamilyStepJob& job) {
  single::JobSetup& setup = job.setup();
  flash::DownloadReport& report = job.report();
  config::write_burn_log(" MCM download");
  discard(job.camera().cam->read_identity(setup.identity),
          "an unread identity is not found again after the restart, and the step fails");
  std::vector<uint8_t> head(download::kBootHeadRead, 0xFF);
  single::engine::read_parallel(job.camera(), head);
  const download::CameraBoot boot = download::camera_boot(head);

  Status result = kOk;
  // The image's download that follows does not write this block again, so
  // a failed block write fails the job whatever the download ends with.
  bool string_block_failed = false;
  {
    flash::XuLink& link = job.camera().link();
    const flash::FlashType type = flash::detect_flash_type(link, job.camera().state());
    if (type == flash::kFlashTypeUnknown || is_old_reference_loader(setup.identity)) {
      result = job.set_flash_type_result();
    } else if (single::engine::write_range(job.camera(), setup.string_block, type, kStringBlockStart, kStringBlockEnd,
                                           report) == kOk) {
      job.log("update flash ok\r\n");
      setup.string_block_written = true;
      result = kOk;
    } else {
      job.log("update flash fail!\r\n");
      string_block_failed = true;
      result = kFail;
    }
    if (setup.settings.burn.download_string_only == 1) return {.result = flash::reset_chip(link) ? kOk : kFail};

    uint8_t first[2] = {0, 0};
    discard(flash::read_bytes(link, 0, 2, first), "a failed read leaves zeros, which need no boot switch");
    uint8_t boot_request = 0, boot_block_switch = 0;
    discard(job.camera().cam->read_register(camera::reg::kBootRequest, boot_request),
            "a failed read leaves the value that asks for no restart");
    const bool switch_read = job.camera().cam->read_register(camera::reg::kBootBlockSwitch, boot_block_switch) == kOk;
    const uint8_t isp_enable = 1;
    discard(job.camera().channel().put_Property(protocol::XU_ISP_ENABLE, std::span<const uint8_t>(&isp_enable, 1)),
            "the download that follows fails when programming mode was not entered");
    clock::sleep_ms(100);
    if (job.refind_camera() != kOk) {
      report.status = flash::kDownloadFailed;
      report.percentage = 100;
      return {.result = kFail, .aborted = true};
    }
    report.percentage = 0;
    report.status = flash::kDownloadDeviceChecksum;
    discard(job.camera().cam->read_identity(setup.identity),
            "an unread identity is not found again after the restart, and the step fails");

    const image::ImageView view(setup.image);
    const bool marked = view.matches(0x2000, {'K', 'U', 'N'});
    download::BootVersion version;
    if (marked) {
      image::ImageResult refreshed =
          download::refresh_boot_block(setup.image, job.camera().fc->assets, job.camera().fc->real_hardware(), version);
      if (!refreshed.ok()) return job.abort(refreshed.message);
    }
    download::StageMarks marks = download::decide_stage_marks(marked, version, boot, setup.identity);
    download::apply_boot_switch(job.camera().link(), download::boot_switch(marks, switch_read, boot_request, first),
                                boot_block_switch);

    if (download::boot_block_first(marks)) {
      std::span<uint8_t> block(setup.image.data(), std::min(setup.image.size(), size_t{flash::kBootBlockSize}));
      discard(
          single::engine::download_staged_parallel_flash(job.camera(), block, report, marks.stage, marks.image),
          "the identity the camera comes back with tells which boot block it runs, and the image's stage goes by it");
      clock::sleep_ms(1000);
      if (job.refind_camera() != kOk) return {.result = kFail, .aborted = true};
      discard(job.camera().cam->read_identity(setup.identity),
              "an unread identity is not found again after the restart, and the step fails");
      marks.stage = download::stage_mark_after_boot_block(boot, setup.identity);
      clock::sleep_ms(100);
    }
    report.percentage = 0;
    report.status = flash::kDownloadDeviceChecksum;
    result =
        single::engine::download_staged_parallel_flash(job.camera(), setup.image, report, marks.stage, marks.image);
  }
  if (string_block_failed && result == kOk) result = kFail;
  return {.result = result};
}

}  // namespace burnbox::families::parallel_flash
