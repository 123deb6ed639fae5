#include "base/byte_order.h"
#include "base/clock.h"
#include "base/maker_ids.h"
#include "base/protocol.h"
#include "config/burn_log.h"
#include "flash/chip_reset.h"
#include "flash/flash_bytes.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "flash/image_marks.h"
#include "flash/image_view.h"
#include "flash/maker_assets.h"
#include "single/burnbox_dlg.h"
#include "single/engine_calls.h"

namespace burnbox::single {
namespace {

constexpr size_t kBootRead = 0x3000;
constexpr size_t kBootBlockSize = flash::kBootBlockSize;
constexpr size_t kBootVersionHigh = 0x1FFC;
constexpr size_t kBootVersionLow = 0x1FFE;
// The version of the project's boot block; a camera's or an image's older
// block is replaced by it.
constexpr uint16_t kBuiltinBootVersionHigh = 0x2017;
constexpr uint16_t kBuiltinBootVersionLow = 0x0816;
constexpr uint32_t kStringBlockStart = 0xE000;
constexpr uint32_t kStringBlockEnd = 0xF000;
constexpr uint16_t kBootBlockBcd = 0xBEEF;
constexpr uint16_t kOldLoaderBcd = 0xBEF0;
constexpr uint8_t kStatusWaitChecksum = 26;
constexpr uint8_t kStatusFailed = 27;

// The boot block version found on the camera and the bcdDevice of its
// application.
struct CameraBoot {
  uint16_t bcd = 0;  // D1
  uint16_t v1 = 0;
  uint16_t v2 = 0;
};

CameraBoot camera_boot(std::span<const uint8_t> flash_head) {
  const flash::ImageView view(flash_head);
  std::optional<size_t> at = flash::find_pattern(view, flash::kUsb2Descriptor, 0, kBootBlockSize);
  if (!at) return {};
  const uint16_t vid = view.le16(*at + flash::kDescriptorVid).value_or(0);
  const uint16_t pid = view.le16(*at + flash::kDescriptorPid).value_or(0);
  const uint16_t bcd = view.le16(*at + flash::kDescriptorBcd).value_or(0);
  if (vid == 0 && pid == 0 && bcd == 0) return {};
  return {.bcd = bcd, .v1 = view.be16(kBootVersionHigh).value_or(0), .v2 = view.be16(kBootVersionLow).value_or(0)};
}

bool is_reference_loader(const camera::CameraIdentity& id) {
  return id.vid == maker_ids().maker_vid && id.pid == maker_ids().reference_pid;
}

}  // namespace

// Family 'l' keeps a boot block in front of its application and takes both
// through its loader: the camera is restarted into the loader, the boot
// block is brought up to date first when either side needs it, then the
// whole image follows.
StepOutcome CBurnboxDlg::family_step_l() {
  config::WriteBurnLog(" MCM download");
  selectedCamera->cam->Get_information_OS(identity);
  std::vector<uint8_t> head(kBootRead, 0xFF);
  engine::read_parallel(*selectedCamera, head);
  const CameraBoot boot = camera_boot(head);

  Status result = kOk;
  {
    flash::XuLink& link = selectedCamera->link();
    const uint8_t type = flash::detect_flash_type(link, selectedCamera->state());
    if (type == flash::kFlashTypeUnknown || (is_reference_loader(identity) && identity.bcd_device <= kOldLoaderBcd)) {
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
      job_.status = kStatusFailed;
      job_.percentage = 100;
      return {.result = kFail, .aborted = true};
    }
    job_.percentage = 0;
    job_.status = kStatusWaitChecksum;
    selectedCamera->cam->Get_information_OS(identity);

    uint8_t family_mark = 0;
    uint16_t t = 0, u = 0;
    const flash::ImageView view(image.bytes);
    if (view.matches(0x2000, {'K', 'U', 'N'})) family_mark = 'Q';
    if (family_mark == 'Q') {
      t = view.be16(kBootVersionHigh).value_or(0);
      u = view.be16(kBootVersionLow).value_or(0);
      if (kBuiltinBootVersionHigh > t || kBuiltinBootVersionLow > u) {
        std::vector<uint8_t> block;
        flash::ImageResult loaded = flash::load_maker_asset(flash::MakerAsset::BootBlock, selectedCamera->fc->assets,
                                                            selectedCamera->fc->real_hardware(), block);
        if (!loaded.ok()) return abort_job(loaded.message);
        std::copy(block.begin(), block.end(), image.bytes.begin());
        t = get_be16(block.data() + kBootVersionHigh);
        u = get_be16(block.data() + kBootVersionLow);
      }
      family_mark = t >= boot.v1 && u > boot.v2 ? 'R' : 'Q';
    }
    uint8_t stage_mark = 0;
    if (identity.vid == maker_ids().maker_vid && identity.pid == protocol::kLoaderPid &&
        identity.bcd_device == protocol::kLoaderBcd) {
      stage_mark = 'P';
    } else if (is_reference_loader(identity) && identity.bcd_device >= kBootBlockBcd) {
      stage_mark = t < boot.v1 || u > boot.v2 ? 'Q' : 'R';
    }
    if (family_mark == 'R' && stage_mark == 'Q') {
      selectedCamera->cam->WriteRegister(0x004F, 0);
    } else if (reg004F_read && (reg20D0 == 0x10 || !(first[0] == 0x89 && first[1] == 0x16))) {
      selectedCamera->cam->WriteRegister(0x004F, reg004F);
    }

    if ((family_mark == 'Q' && stage_mark == 'P') || (family_mark == 'R' && stage_mark == 'Q')) {
      std::span<uint8_t> block(image.bytes.data(), std::min(image.bytes.size(), kBootBlockSize));
      engine::download_mcm(*selectedCamera, block, job_, stage_mark, family_mark);
      clock::sleep_ms(1000);
      if (RefindCamera(*selectedCamera, camera::kFamilyAny) != kOk) return {.result = kFail, .aborted = true};
      selectedCamera->cam->Get_information_OS(identity);
      if (is_reference_loader(identity) && identity.bcd_device >= kBootBlockBcd) {
        stage_mark = boot.bcd < identity.bcd_device ? 'Q' : 'R';
      } else {
        stage_mark = 'P';
      }
      clock::sleep_ms(100);
    }
    job_.percentage = 0;
    job_.status = kStatusWaitChecksum;
    result = engine::download_mcm(*selectedCamera, image.bytes, job_, stage_mark, family_mark);
  }
  return {.result = result};
}

}  // namespace burnbox::single
