#include "rules/spent_values.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "base/text.h"
#include "platform/folders.h"

namespace burnbox::rules {
namespace {

std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return format("%s.%03dZ", text, static_cast<int>(ms));
}

bool append_synced(const std::filesystem::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = ::write(fd, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  bool ok = done == line.size() && ::fsync(fd) == 0;
  const int error = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok && errno == 0) errno = error;
  return ok;
}

}  // namespace

std::filesystem::path spent_values_file() { return platform::program_folder() / "spent_values.txt"; }

bool note_spent_value(const std::string& rule_file, const std::string& value, std::string& log) {
  const std::filesystem::path file = spent_values_file();
  const std::string line = format("%s %s spent from %s by process %ld\r\n", utc_now().c_str(), value.c_str(),
                                  rule_file.c_str(), static_cast<long>(::getpid()));
  errno = 0;
  if (append_synced(file, line)) return true;
  log += format("%s: the spent value \"%s\" cannot be noted (%s); %s is not advanced\r\n", file.string().c_str(),
                value.c_str(), std::strerror(errno), rule_file.c_str());
  return false;
}

}  // namespace burnbox::rules
