#pragma once

#include <cstdint>

// Controls, timers and pictures of the single-camera window, by the ids its
// operators and front ends know them by.
namespace burnbox::single {

namespace ids {
inline constexpr int kLog = 1000;
inline constexpr int kImagePath = 1001;
inline constexpr int kDownload = 1003;
inline constexpr int kChooseImage = 1004;
inline constexpr int kCameraList = 1005;
inline constexpr int kStatusPanel = 1006;
inline constexpr int kFlashName = 1007;
inline constexpr int kProgress = 1010;
inline constexpr int kCombo = 1011;
inline constexpr int kDump = 1012;
inline constexpr int kErase = 1013;
inline constexpr int kDevBcd = 1014;
inline constexpr int kFileBcd = 1015;
inline constexpr int kFastDl = 1019;
inline constexpr int kStringsCurLabel = 1022;
inline constexpr int kManufacturerLabel = 1023;
inline constexpr int kProductLabel = 1024;
inline constexpr int kSerialLabel = 1025;
inline constexpr int kRework = 1026;
inline constexpr int kPreview = 1027;
inline constexpr int kTest2 = 1028;
inline constexpr int kPreviewFrame = 1029;
inline constexpr int kPreviewLabel = 1030;
inline constexpr int kTest = 1031;
inline constexpr int kOutputLogFile = 1032;
inline constexpr int kLedOn = 1033;
inline constexpr int kLedOff = 1034;
inline constexpr int kExit = 1035;
inline constexpr int kPercentText = 1039;  // no such control: the job writes its percentages here
inline constexpr int kStressCheck = 1075;
inline constexpr int kConfig = 1095;
inline constexpr int kCurManufacturer = 1098;
inline constexpr int kNewManufacturer = 1099;
inline constexpr int kCurProduct = 1100;
inline constexpr int kNewProduct = 1101;
inline constexpr int kCurSerial = 1102;
inline constexpr int kNewSerial = 1103;
inline constexpr int kNewLabel = 1104;
inline constexpr int kDevPid = 1105;
inline constexpr int kDevVid = 1106;
inline constexpr int kFilePid = 1107;
inline constexpr int kFileVid = 1108;
inline constexpr int kStringRules = 1115;
inline constexpr int kStringOnly = 1127;
inline constexpr int kCustomFlash = 1140;
inline constexpr int kStressTimes = 1144;
inline constexpr int kStressProgress = 1145;
inline constexpr int kIni = 1146;
inline constexpr int kSupportList = 1151;
inline constexpr int kFlashTypeLabel = 1154;
inline constexpr int kFlashId = 8114;
}  // namespace ids

namespace timers {
inline constexpr uint32_t kPreviewEnd = 1234;
inline constexpr uint32_t kAutoDownload = 2457;
inline constexpr uint32_t kTitle = 9487;
inline constexpr uint32_t kFamilyMReset = 30566;
inline constexpr uint32_t kProgress = 37008;
inline constexpr uint32_t kSettle = 37009;
inline constexpr uint32_t kDispatch = 37010;
inline constexpr uint32_t kArrival = 37012;
inline constexpr uint32_t kRemoval = 37013;
// Polls the family 'l' flash read that a job waits for.
inline constexpr uint32_t kFlashInfoWait = 37014;
// Ends a specified pause of the window.
inline constexpr uint32_t kPause = 37015;
}  // namespace timers

// Status panel pictures (bitmap resources).
namespace pictures {
inline constexpr int kFail = 129;
inline constexpr int kRunning = 130;
inline constexpr int kSuccess = 131;
inline constexpr int kNeutral = 132;
inline constexpr int kCountOne = 134;
inline constexpr int kCountTwo = 135;
inline constexpr int kCountThree = 136;
}  // namespace pictures

// Status panel states.
inline constexpr uint8_t kStateIdle = 0;
inline constexpr uint8_t kStateSuccess = 1;
inline constexpr uint8_t kStateFail = 2;
inline constexpr uint8_t kStateRunning = 3;

// Window messages another program may send (answered over the window's
// query socket).
inline constexpr int kWmAppPowerCheck = 0x8001;
inline constexpr int kWmAppDeviceMatched = 0x8002;
inline constexpr int kWmAppImageLoaded = 0x8003;
inline constexpr int kWmAppReserved = 0x8005;
inline constexpr int kWmReservedRegistered = 0x95BE;

inline constexpr const char* kToolVersion = "v2.0.3.3c";
inline constexpr const char* kCaption = "USB Burnbox Tool";

}  // namespace burnbox::single
