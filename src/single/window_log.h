#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace burnbox::single {

// The text of the single-camera window's log box. Jobs and readers beside
// the window append to it while the window shows it: every access holds
// its lock.
class WindowLog {
 public:
  void append(const std::string& text);
  void clear();
  std::string text() const;
  size_t size() const;
  // The lines from byte `from` on, trimmed and joined with "; ".
  std::string lines_since(size_t from) const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace burnbox::single
