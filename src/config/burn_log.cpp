#include "config/burn_log.h"

#include <atomic>
#include <ctime>
#include <string>

#include "base/trace.h"
#include "config/log_file.h"
#include "platform/folders.h"

namespace burnbox::config {

namespace {

// Written by the window thread, read by the download worker as well.
std::atomic<bool> burn_log_flag{false};

}  // namespace

void set_burn_log_enabled(bool on) { burn_log_flag = on; }

bool burn_log_enabled() { return burn_log_flag; }

void write_burn_log(std::string_view text) {
  trace_text(text);
  if (!burn_log_flag) return;
  std::string line = log_line_stamp(std::time(nullptr)) + to_log_bytes(text) + "\r\n";
  append_to_temp_file(kBurnLogFile, line);
  append_to_file(platform::program_folder() / kBurnLogFile, line);
}

}  // namespace burnbox::config
