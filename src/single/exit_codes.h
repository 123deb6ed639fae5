#pragma once

// The process exit codes of the single-camera tool: what a calling script
// learns about the last job. The process exit status keeps only the low eight
// bits, so kExitListBuilt reaches a caller as 190.
namespace burnbox::single {

inline constexpr int kExitSuccess = 0;          // the last job or the dump succeeded
inline constexpr int kExitJobFailed = 1;        // plain download failed; dump.bin not created
inline constexpr int kExitReworkFailed = 2;     // the last rework failed
inline constexpr int kExitStringFailed = 3;     // failed while a string descriptor was to change
inline constexpr int kExitFlashInfoLate = 5;    // family 'l': background flash read not ready in time
inline constexpr int kExitUnknownFlash = 6;     // refused to download to an unknown flash type
inline constexpr int kExitNoImage = 10;         // no image, or it could not be loaded or prepared
inline constexpr int kExitDeviceNotMatch = 30;  // no device set fits, or ids differ from the image's
inline constexpr int kExitNoCamera = 31;        // no camera found
inline constexpr int kExitDriverFail = 32;      // the last camera operation failed (not an exit code)
inline constexpr int kExitJobRunning = 38;      // a job has started and not yet ended
inline constexpr int kExitStreaming = 100;      // the camera streams video (silent mode)
inline constexpr int kExitListBuilt = 5566;     // the device list was built; nothing else happened

}  // namespace burnbox::single
