/*
 * Runs one counter step on a marker and string held in memory: the stars are located, the inputs
 * traced, the checks made, and the string advanced in place. It touches no file or lock, so a
 * caller can repeat it to look several values ahead.
 */
#include "rules/rule_preview.h"

#include <string>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "rules/rule_file.h"
#include "rules/rule_messages.h"
#include "rules/starred_run.h"

namespace burnbox::rules {

namespace {

constexpr unsigned kStarMark = 0x66;
constexpr unsigned kFixedMark = 0xFF;

void trace_rule(std::string_view marker, std::string_view string, const std::vector<size_t>& starred) {
  if (!trace_enabled()) return;
  std::string text =
      "\n=========First=========\n" + std::string(marker) + "\n=========Second========\n" + std::string(string);
  std::vector<unsigned> marks(marker.size(), kFixedMark);
  // The positions must come from this same marker, because they index the marks without a bounds
  // check.
  for (size_t p : starred) marks[p] = kStarMark;
  for (unsigned mark : marks) text += format("0x%X ", mark);
  int first = starred.empty() ? -1 : static_cast<int>(starred.front());
  text += format("first tart index is %d, start number is %d\n", first, static_cast<int>(starred.size()));
  if (!starred.empty()) {
    for (size_t p = starred.front(); p <= starred.back(); ++p) text += format(" => %d = 0x%X\n", first, marks[p]);
  }
  trace_text(text);
}

}  // namespace

bool preview_rule_value(std::string_view marker, std::string& string, config::RuleType type, bool check_contiguity,
                        std::string& log) {
  const std::vector<size_t> starred = starred_positions(marker);
  trace_rule(marker, string, starred);
  if (marker.size() > kRuleTokenChars) return false;
  if (check_contiguity && !starred_contiguous(starred)) {
    log += stars_not_contiguous(latin1_to_utf8(marker));
    return false;
  }
  if (marker.size() > kMaxRuleLength) {
    log += kRuleTooLong;
    return false;
  }
  if (string.size() != marker.size()) {
    log += kLengthsDiffer;
    return false;
  }
  // This must precede the maximum test, which an empty run passes and which would then report a
  // maximum.
  if (starred.empty()) return true;
  if (starred_at_maximum(string, starred, type)) {
    log += kPreviewReachedMaximum;
    return false;
  }
  // The digit check judges the text as it was entered, after the step was taken: under Decimal a
  // fully starred "G1" has already become "G2" when it is refused.
  const std::string before = string;
  increment_starred(string, starred, type);
  if (!starred_valid(before, starred, type)) {
    log += bad_starred_characters("", type);
    return false;
  }
  return true;
}

}  // namespace burnbox::rules
