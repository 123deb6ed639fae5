#include "config/settings_keys.h"

namespace burnbox::config {

namespace {

using namespace keys;

constexpr const SettingKey* kAllKeys[] = {
    &MultipleMode,   &BIN,           &BINStartImage,    &ShowRework,         &rework,       &BurnSN,
    &CmdLineMode,    &CmdLineMsg,    &WriteLog,         &SFType,             &CheckPidVid,  &AutoDL,
    &AutoDL_CheckVer, &DeviceSetCount, &FindDeviceInSet, &LEDTest,           &ShowDump,     &Erase,
    &checkac,        &RomBurn,       &Timeout,          &ShowSN,             &DownloadAll,  &DownloadStringOnly,
    &FailRetry,      &RetryTimes,    &ShowSetting,      &EnableExtension,    &StressTest,   &ShowFlashID,
    &Ramburn,        &ClearAllFlash, &ShowFWVer,        &isMCM,              &MultiDeviceCount, &VerifyFW,
    &MakerVid,       &ReferencePid,  &CustomerVid,      &iMFile,             &iPFile,       &iSFile,
    &iMBurn,         &iPBurn,        &iSBurn,           &iMAutoPlus,         &iPAutoPlus,   &iSAutoPlus,
    &iMBurnRuleType, &iPBurnRuleType, &iSBurnRuleType,  &SwapIMIS,           &ShowStringRule, &Preview,
    &PreviewTime,    &PreviewTimeToolConfig, &PreviewPopup, &PreviewWidth,   &PreviewHeight, &PreviewHeightMulti,
    &PF_Burn,        &PF_STRING_LOC, &dev,              &DeveloperKey,
};

constexpr const DeviceKey* kAllDeviceKeys[] = {
    &device_keys::BACKEND, &device_keys::VID,     &device_keys::PID,     &device_keys::BCD,
    &device_keys::REV,     &device_keys::TOFU,    &device_keys::BIN,     &device_keys::NEW_VID,
    &device_keys::NEW_PID, &device_keys::NEW_BCD,
};

}  // namespace

std::span<const SettingKey* const> all_setting_keys() { return kAllKeys; }

std::span<const DeviceKey* const> all_device_keys() { return kAllDeviceKeys; }

std::string device_key_name(const DeviceKey& key, int n) {
  std::string name(key.pattern.substr(0, key.pattern.find("%d")));
  return name + std::to_string(n);
}

}  // namespace burnbox::config
