/*
 * Builds the window caption, with the memory figure in whole KB and its digits grouped by commas.
 */
#include "single/title_text.h"

#include "base/text.h"
#include "single/dialog_ids.h"

namespace burnbox::single {

std::string group_thousands(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma precedes a digit when a multiple of three remain: 1234567 gets them at 1 and 4.
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string window_title(bool pyrobox, bool rework_checked, uint64_t working_set_bytes) {
  return format("%s%s%s%s [%s KB]", pyrobox ? "USB Pyrobox " : "USB Burnbox ", rework_checked ? "/ Rework " : "",
                "Tool ", kToolVersion, group_thousands(working_set_bytes / 1024).c_str());
}

}  // namespace burnbox::single
