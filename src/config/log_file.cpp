#include "config/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "platform/folders.h"

namespace burnbox::config {

namespace {

std::string local_time(std::time_t when, const char* format) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char buffer[64];
  // strftime returns 0 when the text does not fit, which gives an empty string.
  size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

}  // namespace

std::string log_line_stamp(std::time_t when) { return local_time(when, "[%Y/%m/%d %H:%M:%S] "); }

std::string status_time(std::time_t when) { return local_time(when, "%Y/%m/%d %H:%M:%S"); }

std::string to_log_bytes(std::string_view utf8) {
  std::u16string units = utf8_to_utf16(utf8);
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit <= 0xFF) {
      out += static_cast<char>(unit);
      continue;
    }
    out += '?';
    bool high_surrogate = unit >= 0xD800 && unit < 0xDC00;
    // A character beyond 0xFFFF takes two UTF-16 units, so the second is skipped along with the
    // first.
    if (high_surrogate && i + 1 < units.size()) ++i;  // one '?' per character
  }
  return out;
}

namespace {

bool append_and_close(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  bool ok = true;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool append_to_file(const std::filesystem::path& file, std::string_view bytes) {
  return append_and_close(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644), bytes);
}

bool append_to_temp_file(std::string_view name, std::string_view bytes) {
  return append_and_close(platform::open_in_temp_folder(name, O_WRONLY | O_APPEND | O_CREAT), bytes);
}

}  // namespace burnbox::config
