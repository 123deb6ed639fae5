#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flash/download_job.h"

// The state byte of one port row, and how a row shows it.
namespace burnbox::multi {

enum PortState : uint8_t {
  kPortEmpty = 0,
  kPortReady = 20,
  kPortOpenFailed = 21,
  // A port's download writes its status into the state byte.
  kPortDownloading = flash::kDownloadStarted,
  kPortWriting = flash::kDownloadWriting,
  kPortChecking = flash::kDownloadChecking,
  kPortComplete = flash::kDownloadFinished,
  kPortPrepared = 26,
  kPortError = flash::kDownloadFailed,
  kPortPreparing = 28,
  kPortPreview = 29,
  kPortPreviewRequested = 30,
  kPortPreviewRetry = 31,
  kPortPreviewFailed = 32,
  kPortPreviewFinished = 33,
  kPortVerifying = 34,
  kPortVerifyDiffers = 35,
  kPortVerifyEqual = 36,
  kPortPassed = 38,
  kPortFailed = 39,
};

// The window's mode.
enum MultiMode : int {
  kModeLearning = 40,
  kModeReady = 41,
  kModeBurning = 42,
  kModeParallelBurning = 43,
  kModeFinished = 45,
};

// The "Status" cell for a state; nullopt leaves the cell as it is.
std::optional<std::string> status_text(uint8_t state);
// The "Stat" cell: " O" from state 20 on, else "--".
std::string stat_text(uint8_t state);
// The "Progress" cell: "50%" and one bar per step of 7 below the progress.
std::string progress_text(int progress);
// The row's colour (0xBBGGRR): grey ready, yellow while the flash is
// written or read back, magenta around the preview, green for a port that
// has passed, red for one that has failed, white otherwise.
uint32_t state_colour(uint8_t state);
// The colour of a row without a camera.
inline constexpr uint32_t kEmptyRowColour = 0xFFFFFF;
// The verdict of a port at the end of the sequence: 38 or 39.
uint8_t final_state(uint8_t state);

// What a row says once its batch has ended, in words as well as in colour
// (not every operator tells red from green).
enum class RowVerdict : uint8_t { kNone, kPassed, kFailed, kLeftOut };
// A port that took part passes only when it ended in 38 and its camera came
// back on its port; a camera on a port that did not take part was left out.
RowVerdict row_verdict(bool taking_part, bool camera_present, uint8_t state, bool camera_back);
// "PASS", "FAIL", "Left out"; empty for none.
std::string verdict_text(RowVerdict verdict);
// Green, red, white; for none the state's colour.
uint32_t verdict_colour(RowVerdict verdict, uint8_t state);

}  // namespace burnbox::multi
