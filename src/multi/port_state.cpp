#include "multi/port_state.h"

namespace burnbox::multi {

std::optional<std::string> status_text(uint8_t state) {
  switch (state) {
    case kPortEmpty:
      return std::nullopt;
    case kPortReady:
      return "Ready";
    case kPortDownloading:
    case kPortWriting:
    case kPortChecking:
      return "Running";
    case kPortComplete:
      return "Complete";
    case kPortPrepared:
    case kPortPreparing:
      return "Prepare";
    case kPortError:
      return "Error";
    case kPortPreview:
      return "Preview";
    default:
      // Unlike nullopt, an empty string blanks the cell, so states such as 21, 34 or 38 erase the
      // earlier text.
      return std::string();
  }
}

std::string stat_text(uint8_t state) { return state >= kPortReady ? " O" : "--"; }

std::string progress_text(int progress) {
  std::string text = std::to_string(progress) + "%";
  // Fifteen thresholds from 0 to 98: progress 50 is above 0 to 49 and gives eight bars, 0 gives
  // none and 100 all fifteen.
  for (int bar = 0; bar <= 98; bar += 7) {
    if (bar < progress) text += '|';
  }
  return text;
}

uint32_t state_colour(uint8_t state) {
  switch (state) {
    case kPortReady:
      return 0xC8C8C8;
    case kPortDownloading:
    case kPortWriting:
    case kPortChecking:
      return 0x00FFFF;
    case kPortVerifying:
      return 0x00FFFF;
    case kPortComplete:
    case kPortVerifyEqual:
    case kPortPassed:
      return 0x00FF00;
    case kPortError:
    case kPortPreviewFailed:
    case kPortVerifyDiffers:
    case kPortFailed:
      return 0x0000FF;
    case kPortPrepared:
    case kPortPreparing:
    case kPortPreview:
    case kPortPreviewRequested:
    case kPortPreviewRetry:
    case kPortPreviewFinished:
      return 0xFF00FF;
    default:
      return kEmptyRowColour;
  }
}

uint8_t final_state(uint8_t state) {
  switch (state) {
    case kPortComplete:
    case kPortPreviewFinished:
    case kPortVerifyEqual:
    case kPortPassed:
      return kPortPassed;
    // Any state not listed above fails, so a port still at 20 ends as 39.
    default:
      return kPortFailed;
  }
}

RowVerdict row_verdict(bool taking_part, bool camera_present, uint8_t state, bool camera_back) {
  if (taking_part) return state == kPortPassed && camera_back ? RowVerdict::kPassed : RowVerdict::kFailed;
  return camera_present ? RowVerdict::kLeftOut : RowVerdict::kNone;
}

std::string verdict_text(RowVerdict verdict) {
  switch (verdict) {
    case RowVerdict::kPassed:
      return "PASS";
    case RowVerdict::kFailed:
      return "FAIL";
    case RowVerdict::kLeftOut:
      return "Left out";
    case RowVerdict::kNone:
      break;
  }
  return {};
}

uint32_t verdict_colour(RowVerdict verdict, uint8_t state) {
  switch (verdict) {
    case RowVerdict::kPassed:
      return state_colour(kPortPassed);
    case RowVerdict::kFailed:
      return state_colour(kPortFailed);
    case RowVerdict::kLeftOut:
      return kEmptyRowColour;
    case RowVerdict::kNone:
      break;
  }
  return state_colour(state);
}

}  // namespace burnbox::multi
