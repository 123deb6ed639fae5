#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "history/history_store.h"

namespace burnbox::app {

struct HistoryOptions {
  history::HistoryFilter filter;
  bool summary = false;
  std::optional<std::string> summary_by;  // "day", "image" or "port"; both of the first two when absent
  bool json = false;
  bool line = false;                   // the line's records, on its server
  std::optional<std::string> station;  // with line: one station's records only
};

// burnbox --history: the records of the station's burn history in
// `program_folder` that the filter lets through, oldest first, or with
// `summary` the passes and failures per day and per image (or per port);
// as text or as one JSON object per line, each record printed as it is read.
// 0, also for an empty history and for a reader that stopped reading; 66
// when the station folder or the history file cannot be read, 65 for a
// history file of a newer version, 1 when reading it fails, 74 when the
// output cannot be written.
int run_history_command(const std::filesystem::path& program_folder, const HistoryOptions& options, std::FILE* out,
                        std::FILE* err);

}  // namespace burnbox::app
