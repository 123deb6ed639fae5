/*
 * Numbers by which the dialog's controller and a front end address the same control in a
 * ui::Window. The values are distinct but follow no order within the groups below, so a new one
 * has to be checked against the whole list. None may be 0, which Window reports to its observer
 * for the title. A mistyped id raises no error, because Window creates a control with default
 * state on the first write.
 */
#pragma once

// Control ids of the "Tool Config" dialog.
namespace burnbox::toolconfig::ids {

// General Setting
inline constexpr int kGlobalBin = 1084;  // read-only edit
inline constexpr int kBrowseBin = 1085;
inline constexpr int kDownloadAll = 1070;
inline constexpr int kAutoDownload = 1071;
inline constexpr int kEnableExtension = 1074;
inline constexpr int kShowDump = 1068;
inline constexpr int kShowStrings = 1069;
inline constexpr int kShowRework = 1072;
inline constexpr int kShowLedTest = 1067;
inline constexpr int kShowStressTest = 1075;

// Multiple Mode
inline constexpr int kMultipleMode = 1053;
inline constexpr int kMaxCameraLabel = 1052;
inline constexpr int kMaxCameraCount = 1011;  // drop-down "1" to "8"

// Preview options
inline constexpr int kPreviewGroup = 1056;
inline constexpr int kPreviewAfterDownload = 1054;
inline constexpr int kPreviewTimeLabel = 1057;
inline constexpr int kPreviewTime = 1055;  // drop-down "1" to "30"
inline constexpr int kPreviewSecondsLabel = 1058;
inline constexpr int kPopupPreview = 1059;
inline constexpr int kWindowSizeLabel = 1060;
inline constexpr int kPreviewWidth = 1001;
inline constexpr int kSizeByLabel = 1087;
inline constexpr int kPreviewHeight = 1062;

// Device Sets
inline constexpr int kFindDeviceInSet = 1066;
inline constexpr int kDeviceList = 1086;
inline constexpr int kAdd = 1093;
inline constexpr int kDelete = 1094;

// Strings options
inline constexpr int kDownloadStringOnly = 1073;
inline constexpr int kAutoUpdateManufacturer = 1063;
inline constexpr int kAutoUpdateProduct = 1064;
inline constexpr int kAutoUpdateSerialNumber = 1065;
inline constexpr int kStringRule = 1110;

// Bottom row
inline constexpr int kReset = 1032;
inline constexpr int kSave = 1051;
// A click arrives through on_command; closing the window itself goes to Controller::on_close
// instead.
inline constexpr int kClose = 1092;

}  // namespace burnbox::toolconfig::ids
