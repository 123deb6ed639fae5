/*
 * Prints a station's burn history, as records or as a yield summary, in text or JSON, followed by
 * the line verdicts still queued. The folder is checked first, then the store is opened; no store
 * and no error message counts as an empty history. Listings go through one Output, which remembers
 * the first write failure, so the exit code for writing is settled once, after the final flush.
 */
#include "app/burnbox/history_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/burnbox/tool_exit_codes.h"
#include "base/escaped_text.h"
#include "history/history_text.h"
#include "history/record_json.h"

namespace burnbox::app {
namespace {

// For a store that opened but whose records or summary could not be read; folder and opening
// problems return the shared tool codes.
constexpr int kExitUnreadable = 1;

// Why the station folder cannot be read; empty when it can.
std::string folder_problem(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  // Tested before `error`, which can also be set for a missing path; the other order would report
  // it as unreadable.
  if (status.type() == std::filesystem::file_type::not_found)
    return "station folder " + folder.string() + " does not exist";
  if (error) return "station folder " + folder.string() + " cannot be read: " + error.message();
  if (status.type() != std::filesystem::file_type::directory) {
    return "station folder " + folder.string() + " is not a folder";
  }
  // status() can succeed on a folder this user may not enter. Listing its names takes R_OK,
  // reaching the files inside takes X_OK.
  if (::access(folder.c_str(), R_OK | X_OK) != 0) {
    return "station folder " + folder.string() + " cannot be read: " + std::strerror(errno);
  }
  return {};
}

// Standard output as the listing writes it: a reader that has gone (a
// closed pipe) ends the listing quietly, any other failure is an error.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out) {}
  bool put(const std::string& text) {
    // After a failure nothing more is written, so error_ keeps the errno of the first one.
    if (failed_) return false;
    if (std::fputs(text.c_str(), out_) == EOF) {
      failed_ = true;
      error_ = errno;
    }
    return !failed_;
  }
  bool flush() {
    // Buffered text can be accepted by fputs and fail only here, so code() gives a reliable answer
    // only after flush().
    if (!failed_ && std::fflush(out_) == EOF) {
      failed_ = true;
      error_ = errno;
    }
    return !failed_;
  }
  // 0 when written or when the reader went; kExitOutputFailed otherwise.
  int code(std::FILE* err) const {
    if (!failed_ || error_ == EPIPE) return 0;
    std::fprintf(err, "burnbox: standard output cannot be written: %s\n", std::strerror(error_));
    return kExitOutputFailed;
  }

 private:
  std::FILE* out_;
  bool failed_ = false;
  int error_ = 0;
};

// At most one part is chosen: "image" gives days false, images true, ports false. Without
// summary_by, the defaults of SummaryParts decide.
history::SummaryParts parts_of(const HistoryOptions& options) {
  if (!options.summary_by) return {};
  return {.days = *options.summary_by == "day",
          .images = *options.summary_by == "image",
          .ports = *options.summary_by == "port"};
}

void print_summary(const history::HistorySummary& summary, const HistoryOptions& options, Output& out) {
  const history::SummaryParts parts = parts_of(options);
  if (!options.json) {
    out.put(history::summary_text(summary, parts));
    return;
  }
  // In JSON a part without rows prints nothing, so an empty history gives no summary output.
  if (parts.days) {
    for (const history::YieldRow& row : summary.days) out.put(history::json_line(history::yield_day_json(row)));
  }
  if (parts.images) {
    for (const history::YieldRow& row : summary.images) out.put(history::json_line(history::yield_image_json(row)));
  }
  if (parts.ports) {
    for (const history::YieldRow& row : summary.ports) out.put(history::json_line(history::yield_port_json(row)));
  }
}

int failed(std::FILE* err, const std::string& error, int code) {
  std::fprintf(err, "burnbox: %s\n", error.c_str());
  return code;
}

// A null store lists like one without matches: text output says so in a sentence, while JSON
// output stays empty so that a parser meets only records.
int list_records(history::HistoryStore* store, const HistoryOptions& options, Output& out, std::FILE* err) {
  bool any = false;
  std::string error;
  auto print = [&](const history::BurnRecord& record) {
    any = true;
    // put() turns false once output has failed, and each() receives that as the callback's result.
    return out.put(options.json ? history::json_line(history::record_json(record)) : history::record_text(record));
  };
  if (store && !store->each(options.filter, print, error)) return failed(err, error, kExitUnreadable);
  if (!options.json && !any) out.put("No burn recorded.\n");
  return 0;
}

// Verdicts of line jobs that the line's server has not confirmed yet.
void print_queued_verdicts(history::HistoryStore& store, const HistoryOptions& options, Output& out, std::FILE* err) {
  std::vector<history::QueuedLineVerdict> queued;
  std::string error;
  // A failure here is only reported on `err`; the listing is already written and the exit code
  // does not change.
  if (!store.queued_line_verdicts(queued, error)) {
    std::fprintf(err, "burnbox: %s\n", error.c_str());
    return;
  }
  // options.filter is not applied, so queued verdicts appear even when the filter matches no
  // record.
  for (const history::QueuedLineVerdict& v : queued) {
    if (options.json) {
      out.put(history::json_line({{"type", "line_queued"},
                                  {"job_id", v.job_id},
                                  {"station", v.station},
                                  {"verdict", v.verdict},
                                  {"queued", v.queued}}));
    } else {
      // The station name is escaped so that control characters in it cannot disturb the terminal
      // or break the line.
      out.put("Not yet sent to the line: job " + v.job_id + " (" + v.verdict + ", station " +
              escape_unprintable(v.station) + ", queued " + v.queued + ")\n");
    }
  }
}

}  // namespace

int run_history_command(const std::filesystem::path& program_folder, const HistoryOptions& options, std::FILE* out,
                        std::FILE* err) {
  if (std::string problem = folder_problem(program_folder); !problem.empty()) {
    return failed(err, problem, kExitInputMissing);
  }
  std::string error;
  bool newer = false;
  std::unique_ptr<history::HistoryStore> store =
      history::HistoryStore::open_existing(history::history_file(program_folder), error, &newer);
  // `newer` separates the two ways opening can fail: kExitImageUnusable when it is set,
  // kExitInputMissing otherwise.
  if (!store && !error.empty()) return failed(err, error, newer ? kExitImageUnusable : kExitInputMissing);
  Output output(out);
  if (options.summary) {
    history::HistorySummary summary;
    // Without a store the summary keeps its default values and is still printed.
    if (store && !store->summary(options.filter, summary, error)) return failed(err, error, kExitUnreadable);
    print_summary(summary, options, output);
  } else if (int code = list_records(store.get(), options, output, err); code != 0) {
    return code;
  }
  if (store) print_queued_verdicts(*store, options, output, err);
  output.flush();
  return output.code(err);
}

}  // namespace burnbox::app
