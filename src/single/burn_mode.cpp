/*
 * Turns a burn mode into the start lines that announce_burn_mode writes, one for the log box and
 * one for the burn log.
 */
#include "single/burn_mode.h"

namespace burnbox::single {

std::string_view start_text(BurnMode mode) {
  switch (mode) {
    case BurnMode::kChangeStrings:
      return "\r\nStart Download (Change String)... ";
    case BurnMode::kRework:
      return "\r\nStart Rework... ";
    case BurnMode::kDownload:
      break;
  }
  return "\r\nStart Download... ";
}

std::string_view burn_log_start_text(BurnMode mode) {
  switch (mode) {
    case BurnMode::kRework:
      return "  Start Rework... ";
    case BurnMode::kDownload:
      return "  Start Download... ";
    // Falls through to the empty view, on which announce_burn_mode skips the burn log.
    case BurnMode::kChangeStrings:
      break;
  }
  return {};
}

}  // namespace burnbox::single
