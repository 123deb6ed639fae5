#include "single/window_log.h"

#include "base/text.h"

namespace burnbox::single {

void WindowLog::append(const std::string& text) {
  std::lock_guard lock(mutex_);
  text_ += text;
}

void WindowLog::clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
}

std::string WindowLog::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

size_t WindowLog::size() const {
  std::lock_guard lock(mutex_);
  return text_.size();
}

std::string WindowLog::lines_since(size_t from) const {
  const std::string text = this->text();
  std::string lines;
  std::string line;
  for (char c : from <= text.size() ? text.substr(from) : text) {
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    if (line.find_first_not_of(' ') != std::string::npos) lines += (lines.empty() ? "" : "; ") + trim(line);
    line.clear();
  }
  if (line.find_first_not_of(' ') != std::string::npos) lines += (lines.empty() ? "" : "; ") + trim(line);
  return lines;
}

}  // namespace burnbox::single
