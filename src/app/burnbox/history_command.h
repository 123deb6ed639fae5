#pragma once

#include <cstdio>
#include <filesystem>

#include "history/history_store.h"

namespace burnbox::app {

struct HistoryOptions {
  history::HistoryFilter filter;
  bool summary = false;
  bool json = false;
};

// burnbox --history: the records of the station's burn history in
// `program_folder` that the filter lets through, oldest first, or with
// `summary` the passes and failures per day and per image; as text or as
// one JSON object per line. 0, also for an empty history; 1 when the history
// cannot be read.
int run_history_command(const std::filesystem::path& program_folder, const HistoryOptions& options, std::FILE* out,
                        std::FILE* err);

}  // namespace burnbox::app
