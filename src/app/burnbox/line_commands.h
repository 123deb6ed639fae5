#pragma once

#include <cstdio>
#include <filesystem>

#include "app/burnbox/history_command.h"

// The commands of a line of stations, on the server that [LINE] Connection
// of the station's settings names.
namespace burnbox::app {

// --line-init: creates or migrates the line's schema and the stations'
// group role (run with an administrator's connection).
int run_line_init(const std::filesystem::path& program_folder, std::FILE* out, std::FILE* err);

// --line-import: the station's rule files' current values become the line's
// counters, once; a rule the line holds with another value refuses all.
int run_line_import(const std::filesystem::path& program_folder, std::FILE* out, std::FILE* err);

// --history --line [--summary]: every station's records, or their yield.
int run_line_history(const std::filesystem::path& program_folder, const HistoryOptions& options, std::FILE* out,
                     std::FILE* err);

}  // namespace burnbox::app
