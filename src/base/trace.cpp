#include "base/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#ifdef _WIN32
#include "base/windows/debugger_output.h"
#endif

namespace burnbox {
namespace {

struct TraceSink {
  std::mutex mutex;
  FILE* file = nullptr;
  bool debugger = false;  // Windows: BURNBOX_TRACE=1 goes to the debugger's output
  bool capturing = false;
  std::string captured;

  TraceSink() {
    const char* setting = std::getenv("BURNBOX_TRACE");
    if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "0") == 0) return;
    if (std::strcmp(setting, "1") == 0) {
#ifdef _WIN32
      debugger = true;
#else
      file = stderr;
#endif
    } else {
      file = std::fopen(setting, "a");
    }
  }
};

TraceSink& sink() {
  static TraceSink instance;
  return instance;
}

}  // namespace

bool trace_enabled() {
  TraceSink& s = sink();
  std::lock_guard lock(s.mutex);
  return s.file != nullptr || s.debugger || s.capturing;
}

void trace_text(std::string_view text) {
  TraceSink& s = sink();
  std::lock_guard lock(s.mutex);
  if (s.capturing) s.captured.append(text);
#ifdef _WIN32
  if (s.debugger) write_debugger_output(text);
#endif
  if (s.file != nullptr) {
    std::fwrite(text.data(), 1, text.size(), s.file);
    if (text.empty() || text.back() != '\n') std::fputc('\n', s.file);
    std::fflush(s.file);
  }
}

void trace(const char* format, ...) {
  if (!trace_enabled()) return;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the untruncated length, so 3000 is cut to the 2047 characters held.
  trace_text(std::string_view(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1)));
}

void trace_capture_begin() {
  TraceSink& s = sink();
  std::lock_guard lock(s.mutex);
  s.capturing = true;
  s.captured.clear();
}

std::string trace_capture_end() {
  TraceSink& s = sink();
  std::lock_guard lock(s.mutex);
  s.capturing = false;
  return std::move(s.captured);
}

}  // namespace burnbox
