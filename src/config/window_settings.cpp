#include "config/window_settings.h"

#include <algorithm>
#include <cstdlib>

#include "config/settings_access.h"
#include "config/settings_cache.h"

namespace burnbox::config {

namespace {

constexpr uint32_t kDefaultPreviewMs = 3000;
constexpr uint32_t kMaxPreviewMs = 999000;

// PF_STRING_LOC takes 0 to 2; anything larger counts as 0.
int string_location(int value) { return value > 2 ? 0 : value; }

bool developer_mode(const std::filesystem::path& file) {
  std::string key = read_text(file, keys::DeveloperKey);
  // An empty developer key means off; without that test a key and a "dev" value that are both
  // empty would compare equal and switch the mode on.
  return !key.empty() && read_text(file, keys::dev) == key;
}

}  // namespace

uint32_t preview_time_ms(const std::string& seconds_text) {
  // atoll stops at the first character that does not belong to the number and gives 0 for text
  // without one: "2.5" ends as 2000 ms, "abc" as 3000 ms.
  long long seconds = std::atoll(seconds_text.c_str());
  if (seconds < 1) return kDefaultPreviewMs;
  // The cap is applied before narrowing to 32 bits: 5000000 seconds are 5000000000 ms, too many
  // for uint32_t, and come out as 999000.
  return static_cast<uint32_t>(std::min<long long>(seconds * 1000, kMaxPreviewMs));
}

SingleWindowSettings read_single_window_settings(const SettingsFile& settings) {
  const std::filesystem::path& f = settings.path;
  const SettingsCache burst(f);
  SingleWindowSettings s;
  s.window.show_rework = read_int(f, keys::ShowRework);
  s.burn.rework = read_int(f, keys::rework);
  if (s.burn.rework == 1) {
    s.window.show_rework = 1;
    write_flag(f, keys::ShowRework, true);
  }
  if (settings.kind == kDogwoodIni) s.burn.burn_sn = read_int(f, keys::BurnSN);

  s.command_line.cmd_line_mode = read_int(f, keys::CmdLineMode);
  s.command_line.cmd_line_msg = read_int(f, keys::CmdLineMsg);
  s.command_line.write_log = read_int(f, keys::WriteLog);
  s.flash.sf_type = read_hex(f, keys::SFType);
  s.burn.check_pid_vid = read_int(f, keys::CheckPidVid);
  s.start.auto_dl = read_int(f, keys::AutoDL);
  s.start.auto_dl_check_ver = read_int(f, keys::AutoDL_CheckVer);
  s.images.device_set_count = read_int(f, keys::DeviceSetCount);
  s.images.bin = read_text(f, keys::BIN);
  s.images.find_device_in_set = read_int(f, keys::FindDeviceInSet);
  if (s.images.find_device_in_set == 1 && s.images.device_set_count > 0) {
    s.images.device_sets = load_device_sets(f, s.images.device_set_count, s.images.bin, kSingleWindowHexChars);
  }

  s.after_download.preview = read_int(f, keys::Preview);
  s.after_download.preview_time_ms = preview_time_ms(read_text(f, keys::PreviewTime));
  s.strings = load_string_rule_set(f);
  s.images.start_image = read_text(f, keys::BINStartImage);

  s.after_download.led_test = read_int(f, keys::LEDTest);
  s.window.show_dump = read_int(f, keys::ShowDump);
  s.burn.erase = read_int(f, keys::Erase);
  s.burn.check_ac = read_int(f, keys::checkac);
  s.burn.rom_burn = read_int(f, keys::RomBurn);
  s.burn.timeout = read_int(f, keys::Timeout);
  s.window.show_sn = read_int(f, keys::ShowSN);
  s.after_download.preview_popup = read_int(f, keys::PreviewPopup);
  s.after_download.preview_width = read_int(f, keys::PreviewWidth);
  s.after_download.preview_height = read_int(f, keys::PreviewHeight);
  s.start.download_all = read_int(f, keys::DownloadAll);

  s.parallel_flash.pf_burn = read_int(f, keys::PF_Burn);
  s.parallel_flash.pf_string_loc = string_location(read_int(f, keys::PF_STRING_LOC));
  apply_parallel_flash_rule(s.strings, s.parallel_flash.pf_burn, s.parallel_flash.pf_string_loc);

  s.burn.download_string_only = read_int(f, keys::DownloadStringOnly);
  s.retries.fail_retry = read_int(f, keys::FailRetry);
  s.retries.retry_times = std::max(1, read_int(f, keys::RetryTimes));

  s.window.show_setting = read_int(f, keys::ShowSetting);
  s.flash.enable_extension = read_int(f, keys::EnableExtension);
  s.window.stress_test = read_int(f, keys::StressTest);
  s.window.show_flash_id = read_int(f, keys::ShowFlashID);
  s.window.show_string_rule = read_int(f, keys::ShowStringRule);
  s.burn.ram_burn = read_int(f, keys::Ramburn);
  s.burn.clear_all_flash = read_int(f, keys::ClearAllFlash);

  s.window.show_fw_ver = read_int(f, keys::ShowFWVer);
  s.burn.is_mcm = read_int(f, keys::isMCM);
  s.developer_mode = developer_mode(f);
  return s;
}

MultiWindowSettings read_multi_window_settings(const SettingsFile& settings) {
  const std::filesystem::path& f = settings.path;
  const SettingsCache burst(f);
  MultiWindowSettings s;
  s.device_sets.bin = read_text(f, keys::BIN);
  s.device_sets.count = read_int(f, keys::DeviceSetCount);
  s.device_sets.find_device_in_set = read_int(f, keys::FindDeviceInSet) == 1;
  if (s.device_sets.find_device_in_set && s.device_sets.count > 0) {
    s.device_sets.sets = load_device_sets(f, s.device_sets.count, s.device_sets.bin, kMultiWindowHexChars);
  }
  s.batch.auto_download = read_int(f, keys::AutoDL) == 1;
  s.batch.show_setting = read_int(f, keys::ShowSetting) == 1;
  s.batch.device_count = std::min(read_int(f, keys::MultiDeviceCount), kMaxMultiDevices);
  s.batch.verify = read_int(f, keys::VerifyFW) == 1;
  s.preview.on = read_int(f, keys::Preview) == 1;
  s.preview.time_ms = preview_time_ms(read_text(f, keys::PreviewTime));
  s.preview.popup = read_int(f, keys::PreviewPopup) == 1;
  s.preview.width = read_int(f, keys::PreviewWidth);
  s.preview.height = read_int(f, keys::PreviewHeightMulti);
  s.parallel_flash.burn = read_int(f, keys::PF_Burn) == 1;
  s.parallel_flash.string_location = string_location(read_int(f, keys::PF_STRING_LOC));
  s.strings = load_string_rule_set(f);
  apply_parallel_flash_rule(s.strings, s.parallel_flash.burn ? 1 : 0, s.parallel_flash.string_location);
  return s;
}

}  // namespace burnbox::config
