#include "base/byte_order.h"
#include "base/clock.h"
#include "base/maker_ids.h"
#include "base/protocol.h"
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
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr uint32_t kStringBlockStart = 0xE000;
constexpr uint32_t kStringBlockEnd = 0xF000;
constexpr uint16_t kOldLoaderBcd = 0xBEF0;

bool is_old_reference_loader(const camera::CameraIdentity& id) {
  return id.vid == maker_ids().maker_vid && id.pid == maker_ids().reference_pid && id.bcd_device <= kOldLoaderBcd;
}

}  // namespace

// Family 'l' keeps a boot block in front of its application and takes both
// through its loader: the camera is restarted into the loader, the boot
// block is brought up to date first when either side needs it, then the
// whole image follows.
StepOutcome SingleWindow::family_step_l() {
  config::WriteBurnLog(" MCM download");
  selectedCamera->cam->read_identity(identity);
  std::vector<uint8_t> head(flash::kBootHeadRead, 0xFF);
  engine::read_parallel(*selectedCamera, head);
  const flash::CameraBoot boot = flash::camera_boot(head);

  Status result = kOk;
  {
    flash::XuLink& link = selectedCamera->link();
    const uint8_t type = flash::detect_flash_type(link, selectedCamera->state());
    if (type == flash::kFlashTypeUnknown || is_old_reference_loader(identity)) {
      result = setFlashTypeResult_;
    } else if (engine::write_range(*selectedCamera, stringBlock_, type, kStringBlockStart, kStringBlockEnd, job_) ==
               1) {
      AppendLog("update flash ok\r\n");
      result = kOk;
    } else {
      AppendLog("update flash fail!\r\n");
      result = kFail;
    }
    if (settings_.download_string_only == 1) return {.result = flash::reset_chip(link) ? kOk : kFail};

    uint8_t first[2] = {0, 0};
    flash::read_bytes(link, 0, 2, first);
    uint8_t reg20D0 = 0, reg004F = 0;
    selectedCamera->cam->ReadRegister(0x20D0, reg20D0);
    const bool reg004F_read = selectedCamera->cam->ReadRegister(0x004F, reg004F) == kOk;
    const uint8_t isp_enable = 1;
    selectedCamera->channel().put_Property(protocol::XU_ISP_ENABLE, std::span<const uint8_t>(&isp_enable, 1));
    clock::sleep_ms(100);
    if (RefindCamera(*selectedCamera, camera::kFamilyAny) != kOk) {
      job_.status = flash::kDownloadFailed;
      job_.percentage = 100;
      return {.result = kFail, .aborted = true};
    }
    job_.percentage = 0;
    job_.status = flash::kDownloadDeviceChecksum;
    selectedCamera->cam->read_identity(identity);

    const flash::ImageView view(image.bytes);
    const bool marked = view.matches(0x2000, {'K', 'U', 'N'});
    flash::BootVersion version;
    if (marked) {
      flash::ImageResult refreshed = flash::refresh_boot_block(image.bytes, selectedCamera->fc->assets,
                                                               selectedCamera->fc->real_hardware(), version);
      if (!refreshed.ok()) return abort_job(refreshed.message);
    }
    flash::StageMarks marks = flash::decide_stage_marks(marked, version, boot, identity);
    flash::apply_boot_switch(selectedCamera->link(), flash::boot_switch(marks, reg004F_read, reg20D0, first), reg004F);

    if (flash::boot_block_first(marks)) {
      std::span<uint8_t> block(image.bytes.data(), std::min(image.bytes.size(), size_t{flash::kBootBlockSize}));
      engine::download_staged_parallel_flash(*selectedCamera, block, job_, marks.stage, marks.image);
      clock::sleep_ms(1000);
      if (RefindCamera(*selectedCamera, camera::kFamilyAny) != kOk) return {.result = kFail, .aborted = true};
      selectedCamera->cam->read_identity(identity);
      marks.stage = flash::stage_mark_after_boot_block(boot, identity);
      clock::sleep_ms(100);
    }
    job_.percentage = 0;
    job_.status = flash::kDownloadDeviceChecksum;
    result = engine::download_staged_parallel_flash(*selectedCamera, image.bytes, job_, marks.stage, marks.image);
  }
  return {.result = result};
}

}  // namespace burnbox::single
