/*
 * Writes progress and other text to one stream under a mutex, so that output from two threads does
 * not mix. line_open_ says that a rewritten line still lacks its newline, at_line_start_ that
 * printed text did not stop mid-line; from these two flags the methods decide when a newline is
 * due.
 */
#include "app/burnbox/progress_line.h"

#include <unistd.h>

#include <algorithm>

namespace burnbox::app {

ProgressLine::ProgressLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

ProgressLine::ProgressLine() : ProgressLine(stderr, ::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::show(const std::string& phase, int percent) {
  std::lock_guard lock(mutex_);
  percent = std::clamp(percent, 0, 100);
  const bool new_phase = phase != phase_;
  if (!new_phase && percent == shown_percent_) return;
  // Printed text that stopped mid-line gets its newline here, or the progress would be joined to
  // it or overwrite it.
  if (!at_line_start_ && !line_open_) std::fputc('\n', out_);
  at_line_start_ = true;
  if (terminal_) {
    // Padding wipes what a longer phase name left on the line.
    std::fprintf(out_, "\r%-40s %3d%%", phase.c_str(), percent);
    line_open_ = true;
  } else {
    const int tenth = percent / 10;
    // In a log, 41% after 40% is tenth 4 again and prints nothing, while a new phase prints at any
    // percent.
    if (!new_phase && tenth == shown_tenth_) return;
    std::fprintf(out_, "progress: %s %d%%\n", phase.c_str(), percent);
    shown_tenth_ = tenth;
  }
  phase_ = phase;
  shown_percent_ = percent;
  std::fflush(out_);
}

void ProgressLine::print(const std::string& text) {
  std::lock_guard lock(mutex_);
  end_line();
  if (text.empty()) return;
  std::fputs(text.c_str(), out_);
  at_line_start_ = text.back() == '\n';
  std::fflush(out_);
}

void ProgressLine::finish() {
  std::lock_guard lock(mutex_);
  end_line();
  std::fflush(out_);
}

void ProgressLine::end_line() {
  if (line_open_) std::fputc('\n', out_);
  line_open_ = false;
}

}  // namespace burnbox::app
