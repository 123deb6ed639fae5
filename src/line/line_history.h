#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The line's history as every station wrote it: one record per job that
// took values from the line, and its yield per day, image, station and port.
namespace burnbox::line {

class LineConnection;

struct LineRecord {
  std::string job_id;
  std::string station;
  std::string started;   // UTC, "2024-05-17T09:30:12.345Z"
  std::string finished;  // empty while the job runs or its verdict is not yet sent
  // "", "pass", "fail", "abandoned", or "interrupted" (marked so, or still
  // open with its station process gone)
  std::string verdict;
  std::optional<int> exit_code;
  std::vector<std::pair<std::string, std::string>> values;  // rule, value
  std::string details;  // the station's record of the job, JSON text ("{}" until finished)
};

struct LineFilter {
  std::optional<std::string> since;  // UTC bounds, as --since and --until take them
  std::optional<std::string> until;
  std::optional<std::string> verdict;
  std::optional<std::string> serial;
  std::optional<int64_t> limit;
  std::optional<int64_t> last;
  std::optional<std::string> station;  // one station's records only
};

// Hands every record the filter takes to `each`, oldest first, until it
// returns false. False with the reason when the server could not list them.
bool each_line_record(LineConnection& connection, const LineFilter& filter,
                      const std::function<bool(const LineRecord&)>& each, std::string& error);

struct LineYield {
  std::string day;
  std::string image_sha256;
  std::string station;
  std::string hub;
  int port = 0;
  int64_t passed = 0;
  int64_t failed = 0;
  int64_t abandoned = 0;
  int64_t interrupted = 0;  // marked so, or open with the station process gone
};
bool line_summary(LineConnection& connection, const LineFilter& filter, std::vector<LineYield>& rows,
                  std::string& error);

std::string line_record_text(const LineRecord& record);
nlohmann::ordered_json line_record_json(const LineRecord& record);  // {"type": "line_burn", ...}
std::string line_summary_text(const std::vector<LineYield>& rows);
nlohmann::ordered_json line_yield_json(const LineYield& row);  // {"type": "line_yield", ...}

}  // namespace burnbox::line
