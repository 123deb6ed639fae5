/*
 * Checks date and time bounds, brings them to the form of the stored times, and builds the WHERE
 * clause for a history query. Times are compared as text, so a bound must have the same layout as
 * the records; filter_condition normalizes its bounds but does not check them.
 */
#include "history/history_filter.h"

#include <regex>

namespace burnbox::history {
namespace {

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// A group left out, such as the seconds of "09:30", counts as 0 and so passes the range checks.
int number(const std::ssub_match& match) { return match.matched ? std::stoi(match.str()) : 0; }

}  // namespace

bool valid_time_bound(const std::string& text) {
  static const std::regex kBound(R"((\d{4})-(\d{2})-(\d{2})([T ](\d{2}):(\d{2})(:(\d{2})(\.\d{1,3})?)?Z?)?)");
  std::smatch parts;
  if (!std::regex_match(text, parts, kBound)) return false;
  const int year = number(parts[1]);
  const int month = number(parts[2]);
  const int day = number(parts[3]);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  return number(parts[5]) <= 23 && number(parts[6]) <= 59 && number(parts[8]) <= 59;
}

std::string normalized_time_bound(const std::string& text) {
  std::string bound = text;
  if (bound.size() > 10 && bound[10] == ' ') bound[10] = 'T';
  // Without its "Z", "2024-05-17T09:30" is a prefix of "2024-05-17T09:30:00.000Z" and sorts before
  // it, so >= takes that record and < leaves it out.
  if (!bound.empty() && bound.back() == 'Z') bound.pop_back();
  return bound;
}

FilterCondition filter_condition(const HistoryFilter& filter) {
  FilterCondition condition;
  auto add = [&condition](const char* clause, std::string value) {
    condition.where += condition.where.empty() ? " WHERE " : " AND ";
    condition.where += clause;
    condition.values.push_back(std::move(value));
  };
  if (filter.serial) add("b.serial_after = ?", *filter.serial);
  if (filter.passed) add("b.result = ?", *filter.passed ? "pass" : "fail");
  if (filter.since) add("b.time >= ?", normalized_time_bound(*filter.since));
  if (filter.until) add("b.time < ?", normalized_time_bound(*filter.until));
  return condition;
}

}  // namespace burnbox::history
