#include "single/window_controls.h"

#include "base/text.h"
#include "flash/flash_type_table.h"
#include "single/dialog_ids.h"

namespace burnbox::single {
namespace {

constexpr ui::Rgb kRed{255, 0, 0};
constexpr ui::Rgb kBlack{0, 0, 0};

}  // namespace

void show_controls_for_settings(ui::Window& w, const config::SingleWindowSettings& settings) {
  const config::StringRuleSet& s = settings.strings;
  w.set_visible(ids::kLedOn, settings.after_download.led_test == 1);
  w.set_visible(ids::kLedOff, settings.after_download.led_test == 1);
  w.set_visible(ids::kDump, settings.window.show_dump == 1);
  w.set_visible(ids::kErase, settings.burn.erase == 1);
  for (int id : {ids::kStringsCurLabel, ids::kManufacturerLabel, ids::kProductLabel, ids::kSerialLabel, ids::kNewLabel,
                 ids::kCurManufacturer, ids::kNewManufacturer, ids::kCurProduct, ids::kNewProduct, ids::kCurSerial,
                 ids::kNewSerial}) {
    w.set_visible(id, settings.window.show_sn == 1);
  }
  const bool any_string = config::rewrites_string(s[config::StringKind::kSerialNumber]) ||
                          config::rewrites_string(s[config::StringKind::kManufacturer]) ||
                          config::rewrites_string(s[config::StringKind::kProduct]);
  w.set_visible(ids::kStringOnly, settings.window.show_string_rule == 1);
  w.set_enabled(ids::kStringOnly, any_string);
  w.set_checked(ids::kStringOnly, any_string && settings.burn.download_string_only == 1);
  w.set_visible(ids::kStringRules, settings.window.show_string_rule == 1);
  w.set_visible(ids::kConfig, settings.window.show_setting == 1);
  w.set_visible(ids::kCustomFlash, settings.flash.enable_extension == 1);
  for (int id : {ids::kStressCheck, ids::kStressTimes, ids::kStressProgress}) {
    w.set_visible(id, settings.window.stress_test == 1);
  }
  w.set_visible(ids::kFlashId, settings.window.show_flash_id == 1);
  w.set_visible(ids::kTest, settings.developer_mode);
  w.set_visible(ids::kTest2, settings.developer_mode);
}

void show_camera_ids(ui::Window& w, CameraSelection& selection) {
  selection.vid = selection.identity.vid;
  selection.pid = selection.identity.pid;
  selection.bcd = selection.identity.bcd_device;
  w.set_text(ids::kDevVid, format("%.4X", selection.vid));
  w.set_text(ids::kDevPid, format("%.4X", selection.pid));
  w.set_text(ids::kDevBcd, format("%.4X", selection.bcd));
}

void colour_mismatches(ui::Window& w, flash::FlashType flash_type, const LoadedImage& image,
                       const CameraSelection& selection) {
  w.set_text_color(ids::kFlashName, flash_type == flash::kFlashTypeUnknown ? kRed : kBlack);
  w.set_text_color(ids::kFileVid, image.vid != selection.vid ? kRed : kBlack);
  w.set_text_color(ids::kFilePid, image.pid != selection.pid ? kRed : kBlack);
  w.set_text_color(ids::kFileBcd, image.bcd != selection.bcd ? kRed : kBlack);
}

}  // namespace burnbox::single
