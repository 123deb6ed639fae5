#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which records of the burn history a listing or a summary takes, and the
// SQL condition that selects them with the history's indexes.
namespace burnbox::history {

// What a query lists; every field is optional.
struct HistoryFilter {
  std::optional<std::string> serial;  // the serial number the camera received
  std::optional<std::string> since;   // UTC, "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM[:SS]": at or after
  std::optional<bool> passed;
  std::optional<std::string> until;  // UTC, as since: before
  std::optional<int64_t> limit;      // at most this many, the oldest first
  std::optional<int64_t> last;       // the newest this many, listed oldest first
};

// A date or time the history understands: "YYYY-MM-DD", with "THH:MM",
// ":SS" and ".mmm" optional, a space for the "T" and a final "Z" allowed;
// the day must exist in the calendar and the time on a clock.
bool valid_time_bound(const std::string& text);

// The bound as the records' times compare with it ("T" between date and
// time, no "Z").
std::string normalized_time_bound(const std::string& text);

// The filter's conditions on the records of table alias `b`, as " WHERE ..."
// with one placeholder per condition (empty when the filter takes every
// record), and the values for them in order. Only the conditions given
// appear, each in a form an index serves.
struct FilterCondition {
  std::string where;
  std::vector<std::string> values;
};
FilterCondition filter_condition(const HistoryFilter& filter);

}  // namespace burnbox::history
