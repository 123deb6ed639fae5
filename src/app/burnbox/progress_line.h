#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// Progress of a headless run on standard error, as the window's progress bar
// shows it: on a terminal one line that is rewritten in place, otherwise
// (a log file, a pipe to a script) a plain line per phase and per tenth of
// the work, so that a log stays short and readable.
namespace burnbox::app {

class ProgressLine {
 public:
  // `out` is a terminal when `terminal` is true.
  ProgressLine(std::FILE* out, bool terminal);
  // Standard error, a terminal when isatty says so.
  ProgressLine();
  ~ProgressLine();

  // The work is in `phase` and `percent` (0 to 100) done.
  void show(const std::string& phase, int percent);
  // Other text for the same stream (the window's log): the updating line
  // ends first, and the next progress starts on a line of its own.
  void print(const std::string& text);
  // Ends the updating line (at the end of the work).
  void finish();

 private:
  std::mutex mutex_;
  std::FILE* out_;
  bool terminal_;
  void end_line();

  bool line_open_ = false;
  bool at_line_start_ = true;
  std::string phase_;
  int shown_tenth_ = -1;
  int shown_percent_ = -1;
};

}  // namespace burnbox::app
