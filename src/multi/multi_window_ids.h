#pragma once

#include <cstdint>

// Controls and timers of the multi-camera window.
namespace burnbox::multi::ids {

inline constexpr int kLog = 1000;
inline constexpr int kCameraCount = 1043;
inline constexpr int kPortSetting = 1044;
inline constexpr int kBurn = 1045;
inline constexpr int kPortList = 1046;
inline constexpr int kInit = 1047;
inline constexpr int kUnInit = 1048;
inline constexpr int kRescan = 1049;
inline constexpr int kTest = 1028;
inline constexpr int kToolSetting = 1038;
inline constexpr int kPreviewArea = 1050;
inline constexpr int kPreviewOutput = 1129;  // + row
// The options the window writes back to the settings file when the operator
// changes them: the global image and its "..." button, and the check boxes.
inline constexpr int kImageName = 1051;
inline constexpr int kChooseImage = 1052;
inline constexpr int kVerifyCheck = 1053;
inline constexpr int kPreviewCheck = 1054;
inline constexpr int kManufacturerBurn = 1055;
inline constexpr int kProductBurn = 1056;
inline constexpr int kSerialBurn = 1057;
inline constexpr int kManufacturerAutoPlus = 1058;
inline constexpr int kProductAutoPlus = 1059;
inline constexpr int kSerialAutoPlus = 1060;

inline constexpr uint32_t kScanTimer = 2304;
inline constexpr uint32_t kParallelTimer = 2309;
inline constexpr uint32_t kPreviewStartTimer = 1234;  // + row
inline constexpr uint32_t kPreviewEndTimer = 1253;    // + row

// List columns.
inline constexpr int kColNumber = 0;
inline constexpr int kColStat = 1;
inline constexpr int kColProgress = 2;
inline constexpr int kColStatus = 3;
inline constexpr int kColBin = 4;
inline constexpr int kColVidPid = 5;
inline constexpr int kColSerial = 6;

}  // namespace burnbox::multi::ids
