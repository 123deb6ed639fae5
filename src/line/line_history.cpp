/*
 * Reads the line's records and yield figures from the PostgreSQL functions burnbox.history and
 * burnbox.summary and formats them as text or JSON. A LineFilter becomes a statement with
 * parameters, the rows of the answer become LineRecord or LineYield values by column position, and
 * the formatting functions work from those structs without the connection. Columns are read as
 * text, so the numbers are parsed here.
 */
#include "line/line_history.h"

#include <algorithm>

#include "base/escaped_text.h"
#include "base/text.h"
#include "line/line_connection.h"

namespace burnbox::line {
namespace {

// The SQLSTATE PostgreSQL gives for an unknown column; line_summary meets it on a version 1
// schema, whose burnbox.summary returns no interrupted column.
constexpr const char* kUndefinedColumn = "42703";

// An unset filter goes out as a null, which burnbox.history reads as no condition; a set but empty
// text is still a condition.
Parameter optional_text(const std::optional<std::string>& text) { return text ? Parameter(*text) : std::nullopt; }

// The bounds as --since and --until give them are UTC.
Parameter utc_bound(const std::optional<std::string>& bound) {
  // Without a zone the server would read the text in its session's time zone, so
  // "2024-05-17T09:30" goes out as "2024-05-17T09:30Z".
  return bound ? Parameter(*bound + (bound->ends_with('Z') ? "" : "Z")) : std::nullopt;
}

// Splits the serials column of burnbox.history, one rule and value to a line: the lines a.txt=1
// and b.txt=2 give (a.txt, 1) and (b.txt, 2). Empty text gives no pairs, and a line without an
// equals sign is dropped.
std::vector<std::pair<std::string, std::string>> values_of(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) values.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    start = end + 1;
  }
  return values;
}

// The indexes follow the column order of kListing, so the two have to change together.
LineRecord record_of(const LineRows& rows, int row) {
  LineRecord r;
  r.job_id = rows.text(row, 0);
  r.station = rows.text(row, 1);
  r.started = rows.text(row, 2);
  r.finished = rows.text(row, 3);
  r.verdict = rows.text(row, 4);
  if (!rows.null(row, 5)) r.exit_code = std::stoi(rows.text(row, 5));
  r.values = values_of(rows.text(row, 6));
  r.details = rows.text(row, 7);
  return r;
}

double yield_of(const LineYield& row) {
  // A burn that did not pass lowers the yield whatever ended it: 47 passed, 2 failed and 1
  // abandoned give 47 of 50, or 94.0. The zero check keeps 0/0 from giving NaN.
  const int64_t finished = row.passed + row.failed + row.abandoned + row.interrupted;
  return finished == 0 ? 0.0 : 100.0 * static_cast<double>(row.passed) / static_cast<double>(finished);
}

}  // namespace

// Times come back as UTC ISO text with milliseconds, as the station's
// history writes them.
constexpr const char* kListing =
    "SELECT job_id, station, to_char(started AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
    "coalesce(to_char(finished AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), ''), verdict, exit_code, "
    "serials, details::text FROM burnbox.history($1::timestamptz, $2::timestamptz, $3, $4, $5::integer)";

namespace {

// One station's records: the listing's own bound on the count would count
// every station's, so the count is bounded after the station's are chosen.
std::pair<std::string, std::vector<Parameter>> listing_of(const LineFilter& filter) {
  const Parameter limit = filter.limit ? Parameter(std::to_string(*filter.limit)) : std::nullopt;
  // The order matches $1 to $5 of kListing. With a station given, $5 is null, and LIMIT NULL lets
  // every record through to the outer WHERE.
  std::vector<Parameter> parameters = {utc_bound(filter.since), utc_bound(filter.until), optional_text(filter.verdict),
                                       optional_text(filter.serial), filter.station ? std::nullopt : limit};
  if (!filter.station) return {kListing, parameters};
  std::string statement = std::string(kListing) + " WHERE station = $6";
  parameters.push_back(*filter.station);
  // The placeholder and its parameter are added together, since PostgreSQL rejects a statement
  // whose parameter count differs from what it names.
  if (limit) {
    statement += " LIMIT $7::integer";
    parameters.push_back(limit);
  }
  return {statement, parameters};
}

}  // namespace

bool each_line_record(LineConnection& connection, const LineFilter& filter,
                      const std::function<bool(const LineRecord&)>& each, std::string& error) {
  const auto [statement, parameters] = listing_of(filter);
  LineAnswer answer = connection.run(statement, parameters);
  if (!answer.ok()) {
    error = answer.error;
    return false;
  }
  // Rows come oldest first, so the last ones are at the end: of 10 rows, last 3 starts at row 7
  // and last 20 at row 0. It counts within what the limit let through.
  const int first = filter.last ? std::max(0, answer.rows.size() - static_cast<int>(*filter.last)) : 0;
  for (int row = first; row < answer.rows.size(); ++row) {
    if (!each(record_of(answer.rows, row))) break;
  }
  return true;
}

// Only the time bounds of the filter reach the server. Rows are appended to what the caller passed
// in, and a failed query leaves them as they were.
bool line_summary(LineConnection& connection, const LineFilter& filter, std::vector<LineYield>& rows,
                  std::string& error) {
  LineAnswer answer = connection.run(
      "SELECT day::text, image_sha256, station, hub, port, passed, failed, abandoned, interrupted "
      "FROM burnbox.summary($1::timestamptz, $2::timestamptz)",
      {utc_bound(filter.since), utc_bound(filter.until)});
  if (!answer.ok()) {
    error = answer.error;
    if (answer.sqlstate == kUndefinedColumn)
      error += " (the line's schema is older than this burnbox's: bring it up to date with --line-init)";
    return false;
  }
  for (int row = 0; row < answer.rows.size(); ++row) {
    rows.push_back({.day = answer.rows.text(row, 0),
                    .image_sha256 = answer.rows.text(row, 1),
                    .station = answer.rows.text(row, 2),
                    .hub = answer.rows.text(row, 3),
                    .port = std::stoi(answer.rows.text(row, 4)),
                    .passed = std::stoll(answer.rows.text(row, 5)),
                    .failed = std::stoll(answer.rows.text(row, 6)),
                    .abandoned = std::stoll(answer.rows.text(row, 7)),
                    .interrupted = std::stoll(answer.rows.text(row, 8))});
  }
  return true;
}

std::string line_record_text(const LineRecord& r) {
  // Station, rule and value are free text in the schema and go through escape_unprintable; the
  // verdict needs none, as a CHECK holds it to a fixed list.
  std::string text = r.started + "  " + escape_unprintable(r.station) + "  " + (r.verdict.empty() ? "open" : r.verdict);
  if (r.exit_code) text += " (exit " + std::to_string(*r.exit_code) + ")";
  for (const auto& [rule, value] : r.values) text += "  " + escape_unprintable(rule) + "=" + escape_unprintable(value);
  return text + "  job " + r.job_id + "\n";
}

nlohmann::ordered_json line_record_json(const LineRecord& r) {
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (const auto& [rule, value] : r.values) values.push_back({{"rule", rule}, {"value", value}});
  // With exceptions off, bad text parses to a discarded value; that and an empty object both
  // become null in the output.
  nlohmann::ordered_json details = nlohmann::ordered_json::parse(r.details, nullptr, false);
  if (details.is_discarded() || details.empty()) details = nullptr;
  // An unset exit code becomes null, while an exit code of 0 stays 0.
  return {{"type", "line_burn"},
          {"job_id", r.job_id},
          {"station", r.station},
          {"started", r.started},
          {"finished", r.finished.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.finished)},
          {"verdict", r.verdict},
          {"exit_code", r.exit_code ? nlohmann::ordered_json(*r.exit_code) : nlohmann::ordered_json()},
          {"rule_values", values},
          {"record", details}};
}

std::string line_summary_text(const std::vector<LineYield>& rows) {
  if (rows.empty()) return "No burn recorded on the line.\n";
  std::string text = "day         station  hub:port  image  passed  failed  abandoned  interrupted  yield\n";
  for (const LineYield& row : rows) {
    text += format("%s  %s  %s:%d  %s  %lld  %lld  %lld  %lld  %.1f%%\n", row.day.c_str(),
                   escape_unprintable(row.station).c_str(), escape_unprintable(row.hub).c_str(), row.port,
                   row.image_sha256.substr(0, 12).c_str(), static_cast<long long>(row.passed),
                   static_cast<long long>(row.failed), static_cast<long long>(row.abandoned),
                   static_cast<long long>(row.interrupted), yield_of(row));
  }
  return text;
}

nlohmann::ordered_json line_yield_json(const LineYield& row) {
  return {{"type", "line_yield"},           {"day", row.day},        {"sha256", row.image_sha256},
          {"station", row.station},         {"hub", row.hub},        {"port", row.port},
          {"passed", row.passed},           {"failed", row.failed},  {"abandoned", row.abandoned},
          {"interrupted", row.interrupted}, {"yield", yield_of(row)}};
}

}  // namespace burnbox::line
