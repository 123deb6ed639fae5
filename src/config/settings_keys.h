#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every key of the settings file in one place: its section, name, type,
// default and the buffer it is read into. The window readers, the string rule
// dialog and the tool configuration all read and write through these rows, so
// a key's default lives in exactly one spot. A key that different readers take
// with different defaults has one row per reader.
namespace burnbox::config {

enum class ValueType {
  kInt,   // the leading decimal number of the value
  kHex,   // text converted by the settings hex rule (parse_settings_hex)
  kText,  // text read into a buffer of `buffer_chars` characters
};

struct SettingKey {
  std::string_view section{};
  std::string_view name{};
  ValueType type = ValueType::kInt;
  int int_default = 0;
  std::string_view text_default{};
  size_t buffer_chars = 0;        // Hex and Text: characters of the read buffer (one is the terminator)
  std::string_view written_as{};  // the spelling used when the key is written, when it differs

  std::string_view write_name() const { return written_as.empty() ? name : written_as; }
};

inline constexpr std::string_view kSettingSection = "SETTING";
inline constexpr std::string_view kDeviceSection = "DEVICE";
inline constexpr std::string_view kStringSection = "STRING";
inline constexpr std::string_view kPreviewSection = "PREVIEW";
inline constexpr std::string_view kParallelFlashSection = "PARALLEL_FLASH";
inline constexpr std::string_view kDebugSection = "DEBUG";

// Buffer sizes used by the readers, in characters.
inline constexpr size_t kPathChars = 520;
inline constexpr size_t kShortHexChars = 20;

namespace keys {

constexpr SettingKey setting_int(std::string_view name, int int_default = 0) {
  return {.section = kSettingSection, .name = name, .type = ValueType::kInt, .int_default = int_default};
}

// [SETTING]
inline constexpr SettingKey MultipleMode = setting_int("MultipleMode");
inline constexpr SettingKey BIN{.section = kSettingSection,
                                .name = "BIN",
                                .type = ValueType::kText,
                                .text_default = "sf.bin",
                                .buffer_chars = kPathChars,
                                .written_as = "Bin"};
// The single-camera window's second read of "BIN", for the image it loads at start.
inline constexpr SettingKey BINStartImage{.section = kSettingSection,
                                          .name = "BIN",
                                          .type = ValueType::kText,
                                          .text_default = "SF.bin",
                                          .buffer_chars = kPathChars,
                                          .written_as = "Bin"};
inline constexpr SettingKey ShowRework = setting_int("ShowRework");
inline constexpr SettingKey rework = setting_int("rework");
inline constexpr SettingKey BurnSN = setting_int("BurnSN");
inline constexpr SettingKey CmdLineMode = setting_int("CmdLineMode");
inline constexpr SettingKey CmdLineMsg = setting_int("CmdLineMsg");
inline constexpr SettingKey WriteLog = setting_int("WriteLog");
inline constexpr SettingKey SFType{
    .section = kSettingSection, .name = "SFType", .type = ValueType::kHex, .text_default = "0", .buffer_chars = 5};
inline constexpr SettingKey CheckPidVid = setting_int("CheckPidVid");
inline constexpr SettingKey AutoDL = setting_int("AutoDL");
inline constexpr SettingKey AutoDL_CheckVer = setting_int("AutoDL_CheckVer", 1);
inline constexpr SettingKey DeviceSetCount = setting_int("DeviceSetCount");
inline constexpr SettingKey FindDeviceInSet = setting_int("FindDeviceInSet");
inline constexpr SettingKey LEDTest = setting_int("LEDTest");
inline constexpr SettingKey ShowDump = setting_int("ShowDump");
inline constexpr SettingKey Erase = setting_int("Erase");
inline constexpr SettingKey checkac = setting_int("checkac");
inline constexpr SettingKey RomBurn = setting_int("RomBurn", 1);
inline constexpr SettingKey Timeout = setting_int("Timeout", 30);
inline constexpr SettingKey ShowSN = setting_int("ShowSN");
inline constexpr SettingKey DownloadAll = setting_int("DownloadAll");
inline constexpr SettingKey DownloadStringOnly = setting_int("DownloadStringOnly");
inline constexpr SettingKey FailRetry = setting_int("FailRetry");
inline constexpr SettingKey RetryTimes = setting_int("RetryTimes");
inline constexpr SettingKey ShowSetting = setting_int("ShowSetting");
inline constexpr SettingKey EnableExtension = setting_int("EnableExtension");
inline constexpr SettingKey StressTest = setting_int("StressTest");
inline constexpr SettingKey ShowFlashID = setting_int("ShowFlashID");
inline constexpr SettingKey Ramburn = setting_int("Ramburn");
inline constexpr SettingKey ClearAllFlash = setting_int("ClearAllFlash");
inline constexpr SettingKey ShowFWVer = setting_int("ShowFWVer");
inline constexpr SettingKey isMCM = setting_int("isMCM");
inline constexpr SettingKey MultiDeviceCount = setting_int("MultiDeviceCount", 8);
inline constexpr SettingKey VerifyFW = setting_int("VerifyFW");
// The maker's ids of a station with real cameras. Empty (the default) keeps
// the built-in ids, which only the virtual bench understands.
inline constexpr SettingKey MakerVid{
    .section = kSettingSection, .name = "MakerVid", .type = ValueType::kHex, .buffer_chars = kShortHexChars};
inline constexpr SettingKey ReferencePid{
    .section = kSettingSection, .name = "ReferencePid", .type = ValueType::kHex, .buffer_chars = kShortHexChars};
inline constexpr SettingKey CustomerVid{
    .section = kSettingSection, .name = "CustomerVid", .type = ValueType::kHex, .buffer_chars = kShortHexChars};
// The key that decrypts custom flash definitions: 48 hexadecimal digits.
// Empty (the default) keeps the built-in key.
// The maker's files for real cameras: the family 'l' boot block (0x2000
// bytes) and the 8 KiB flash loader image. Empty: the project's own
// stand-ins, which only the virtual bench runs.
inline constexpr SettingKey BootBlock{
    .section = kSettingSection, .name = "BootBlock", .type = ValueType::kText, .buffer_chars = kPathChars};
inline constexpr SettingKey LoaderImage{
    .section = kSettingSection, .name = "LoaderImage", .type = ValueType::kText, .buffer_chars = kPathChars};
inline constexpr SettingKey ExtensionKey{
    .section = kSettingSection, .name = "ExtensionKey", .type = ValueType::kText, .buffer_chars = 64};

// [STRING]
constexpr SettingKey string_int(std::string_view name) {
  return {.section = kStringSection, .name = name, .type = ValueType::kInt};
}
constexpr SettingKey string_file(std::string_view name, std::string_view file) {
  return {.section = kStringSection,
          .name = name,
          .type = ValueType::kText,
          .text_default = file,
          .buffer_chars = kPathChars};
}
inline constexpr SettingKey iMFile = string_file("iMFile", "iManufacturer.txt");
inline constexpr SettingKey iPFile = string_file("iPFile", "iProduct.txt");
inline constexpr SettingKey iSFile = string_file("iSFile", "iSerialNumber.txt");
inline constexpr SettingKey iMBurn = string_int("iMBurn");
inline constexpr SettingKey iPBurn = string_int("iPBurn");
inline constexpr SettingKey iSBurn = string_int("iSBurn");
inline constexpr SettingKey iMAutoPlus = string_int("iMAutoPlus");
inline constexpr SettingKey iPAutoPlus = string_int("iPAutoPlus");
inline constexpr SettingKey iSAutoPlus = string_int("iSAutoPlus");
inline constexpr SettingKey iMBurnRuleType = string_int("iMBurnRuleType");
inline constexpr SettingKey iPBurnRuleType = string_int("iPBurnRuleType");
inline constexpr SettingKey iSBurnRuleType = string_int("iSBurnRuleType");
inline constexpr SettingKey SwapIMIS = string_int("SwapIMIS");
inline constexpr SettingKey ShowStringRule = string_int("ShowStringRule");

// [PREVIEW]
constexpr SettingKey preview_int(std::string_view name, int int_default = 0) {
  return {.section = kPreviewSection, .name = name, .type = ValueType::kInt, .int_default = int_default};
}
inline constexpr SettingKey Preview = preview_int("Preview");
// Seconds; the windows read it as text, the tool configuration as a number.
inline constexpr SettingKey PreviewTime{.section = kPreviewSection,
                                        .name = "PreviewTime",
                                        .type = ValueType::kText,
                                        .text_default = "3",
                                        .buffer_chars = 6};
inline constexpr SettingKey PreviewTimeToolConfig = preview_int("PreviewTime", 5);
inline constexpr SettingKey PreviewPopup = preview_int("PreviewPopup");
inline constexpr SettingKey PreviewWidth = preview_int("PreviewWidth", 640);
inline constexpr SettingKey PreviewHeight = preview_int("PreviewHeight", 640);
// The multi-camera window and the tool configuration default to 480.
inline constexpr SettingKey PreviewHeightMulti = preview_int("PreviewHeight", 480);

// [PARALLEL_FLASH]
inline constexpr SettingKey PF_Burn{.section = kParallelFlashSection, .name = "PF_Burn"};
inline constexpr SettingKey PF_STRING_LOC{.section = kParallelFlashSection, .name = "PF_STRING_LOC"};

// [DEBUG]
inline constexpr SettingKey dev{.section = kDebugSection, .name = "dev", .type = ValueType::kText, .buffer_chars = 200};
// The text "dev" must equal for developer mode. A setting rather than a
// constant in the code, with the long-standing key as its default.
inline constexpr SettingKey DeveloperKey{.section = kDebugSection,
                                         .name = "DeveloperKey",
                                         .type = ValueType::kText,
                                         .text_default = "quill52",
                                         .buffer_chars = 200};

}  // namespace keys

// The keys of one numbered device set in [DEVICE] ("VID_%d" with n = 1, 2, ...).
struct DeviceKey {
  std::string_view pattern{};
  ValueType type = ValueType::kHex;
  std::string_view window_default{};  // single- and multi-camera windows
  std::string_view tool_default{};    // tool configuration ("" for the keys it keeps unseen)
  bool shown_in_tool = true;          // false: kept with the row and written back as found
};

namespace device_keys {

inline constexpr DeviceKey BACKEND{
    .pattern = "BACKEND_%d", .type = ValueType::kText, .window_default = "N/A", .tool_default = "backend unknown"};
inline constexpr DeviceKey VID{.pattern = "VID_%d", .window_default = "0000"};
inline constexpr DeviceKey PID{.pattern = "PID_%d", .window_default = "0000"};
inline constexpr DeviceKey BCD{.pattern = "BCD_%d", .window_default = "0000"};
inline constexpr DeviceKey REV{.pattern = "REV_%d", .window_default = "38", .shown_in_tool = false};
inline constexpr DeviceKey TOFU{
    .pattern = "TOFU_%d", .window_default = "FF", .tool_default = "FF", .shown_in_tool = false};
// The windows' default is the [SETTING] "BIN" value.
inline constexpr DeviceKey BIN{.pattern = "BIN_%d", .type = ValueType::kText};
inline constexpr DeviceKey NEW_VID{.pattern = "NEW_VID_%d", .window_default = "0000"};
inline constexpr DeviceKey NEW_PID{.pattern = "NEW_PID_%d", .window_default = "0000"};
inline constexpr DeviceKey NEW_BCD{.pattern = "NEW_BCD_%d", .window_default = "0000", .shown_in_tool = false};

}  // namespace device_keys

// "VID_%d" for set n.
std::string device_key_name(const DeviceKey& key, int n);

}  // namespace burnbox::config
