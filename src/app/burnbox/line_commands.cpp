/*
 * Carries out the commands that work on the line's server: preparing the schema, importing the
 * station's rule files and listing the line's history. Each command first calls connect_line,
 * which finds the server through the station's settings and, on failure, has already printed the
 * reason and set the exit code. The server work itself is left to the line functions, which report
 * failure through an error text; this code turns that into a message and an exit code.
 */
#include "app/burnbox/line_commands.h"

#include <memory>
#include <string>
#include <vector>

#include "app/burnbox/tool_exit_codes.h"
#include "config/settings_file.h"
#include "config/string_rule_set.h"
#include "history/history_filter.h"
#include "history/record_json.h"
#include "line/line_connection.h"
#include "line/line_history.h"
#include "line/line_import.h"
#include "line/line_schema.h"
#include "line/line_settings.h"

namespace burnbox::app {
namespace {

constexpr int kExitFailed = 1;

// Returns the code it was given, so that a caller can report and leave in one statement.
int failed(std::FILE* err, const std::string& error, int code) {
  std::fprintf(err, "burnbox: %s\n", error.c_str());
  return code;
}

std::filesystem::path settings_path(const std::filesystem::path& program_folder) {
  return config::find_settings_file(config::SettingsReader::kSingleWindow, program_folder).path;
}

// The station's line and a connection to its server; nullptr after saying
// why not (`code` is then the exit code).
std::unique_ptr<line::LineConnection> connect_line(const std::filesystem::path& program_folder, std::FILE* err,
                                                   int& code) {
  const std::filesystem::path settings = settings_path(program_folder);
  const line::LineSettingsRead read = line::read_line_settings(settings);
  // A missing [LINE] section and a faulty one get different messages but the same exit code; only
  // a failed connection uses kExitBenchUnavailable.
  if (!read.settings) {
    code = failed(err, settings.string() + " has no [LINE] section: this station belongs to no line",
                  kExitNoProgramFolder);
    return nullptr;
  }
  if (!read.error.empty()) {
    code = failed(err, read.error, kExitNoProgramFolder);
    return nullptr;
  }
  std::string error;
  std::unique_ptr<line::LineConnection> connection = line::LineConnection::open(read.settings->connection, error);
  // `code` is written on failure alone, so callers must test the pointer, not the code.
  if (connection == nullptr) code = failed(err, error, kExitBenchUnavailable);
  return connection;
}

// Bounds the filter leaves unset stay unset here, and so does the station, which comes from its
// own option.
line::LineFilter line_filter(const history::HistoryFilter& f, const std::optional<std::string>& station) {
  line::LineFilter filter;
  filter.station = station;
  filter.serial = f.serial;
  filter.limit = f.limit;
  filter.last = f.last;
  if (f.since) filter.since = history::normalized_time_bound(*f.since);
  if (f.until) filter.until = history::normalized_time_bound(*f.until);
  // Tests whether a result was asked for, not which one: an absent value sets no verdict, while a
  // present false becomes "fail".
  if (f.passed) filter.verdict = *f.passed ? "pass" : "fail";
  return filter;
}

}  // namespace

int run_line_init(const std::filesystem::path& program_folder, std::FILE* out, std::FILE* err) {
  int code = 0;
  std::unique_ptr<line::LineConnection> connection = connect_line(program_folder, err, code);
  // The reason is already on `err`; printing here would say it twice.
  if (connection == nullptr) return code;
  if (std::string error = line::init_line_schema(*connection); !error.empty()) return failed(err, error, kExitFailed);
  std::fprintf(out, "%s: line schema version %d, group role %s\n", connection->name().c_str(), line::kLineSchemaVersion,
               line::kStationGroup);
  return 0;
}

int run_line_import(const std::filesystem::path& program_folder, std::FILE* out, std::FILE* err) {
  int code = 0;
  std::unique_ptr<line::LineConnection> connection = connect_line(program_folder, err, code);
  if (connection == nullptr) return code;
  // Read from the same settings file that named the server, and only once the connection stands.
  const config::StringRuleSet rules = config::load_string_rule_set(settings_path(program_folder));
  std::vector<std::string> report;
  if (std::string error = line::import_rule_files(*connection, rules, report); !error.empty())
    return failed(err, error + "; nothing was imported", kExitImageUnusable);
  // Printed after the import has succeeded, so a refused import shows its error and none of these
  // lines.
  for (const std::string& line : report) std::fprintf(out, "%s\n", line.c_str());
  return 0;
}

int run_line_history(const std::filesystem::path& program_folder, const HistoryOptions& options, std::FILE* out,
                     std::FILE* err) {
  int code = 0;
  std::unique_ptr<line::LineConnection> connection = connect_line(program_folder, err, code);
  if (connection == nullptr) return code;
  const line::LineFilter filter = line_filter(options.filter, options.station);
  std::string error;
  if (options.summary) {
    // The summary is collected whole before it is printed, so a failed query leaves no partial
    // table; the records below are printed one at a time as they arrive.
    std::vector<line::LineYield> rows;
    if (!line::line_summary(*connection, filter, rows, error)) return failed(err, error, kExitFailed);
    if (!options.json) {
      std::fputs(line::line_summary_text(rows).c_str(), out);
    } else {
      for (const line::LineYield& row : rows) std::fputs(history::json_line(line::line_yield_json(row)).c_str(), out);
    }
  } else {
    // Lets the end of the run tell an empty result from a printed one, since each_line_record
    // reports only success or failure.
    bool any = false;
    auto print = [&](const line::LineRecord& record) {
      any = true;
      const std::string text =
          options.json ? history::json_line(line::line_record_json(record)) : line::line_record_text(record);
      // Tells each_line_record whether the write worked; false means the output took no more.
      return std::fputs(text.c_str(), out) != EOF;
    };
    if (!line::each_line_record(*connection, filter, print, error)) return failed(err, error, kExitFailed);
    // With JSON an empty result prints nothing, so that every line of the output is an object.
    if (!options.json && !any) std::fputs("No burn recorded on the line.\n", out);
  }
  // Short output may still sit in the stream's buffer, so a full disk can show itself only at this
  // flush.
  return std::fflush(out) == 0 ? 0 : kExitOutputFailed;
}

}  // namespace burnbox::app
