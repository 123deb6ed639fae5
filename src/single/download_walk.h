#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace burnbox::single {

// Where a camera of a Download ALL walk is plugged in; cameras that
// restarted after their burn come back in any order, at any list position,
// so the walk finds them again by their hub port.
struct HubPort {
  std::string hub_id;
  uint8_t port = 0;
};

// The cameras of one Download ALL, burned one after another in list order,
// each exactly once (a failed job may be retried). Lives on the window's
// thread.
class DownloadWalk {
 public:
  // Starts a walk over these cameras, in this order.
  void start(std::vector<HubPort> cameras);

  // The first camera not yet done; nullopt once every one is.
  std::optional<size_t> next() const;
  const HubPort& at(size_t index) const { return entries_[index].where; }
  size_t size() const { return entries_.size(); }
  bool is_last(size_t index) const;
  bool walking() const { return next().has_value(); }

  // The camera whose job runs now.
  void set_current(size_t index) { current_ = index; }
  std::optional<size_t> current() const { return current_; }
  // The current camera's job ended (or must be tried again).
  void current_done();
  void retry_current();
  bool current_is_pending() const;

  // Leaves a camera out; the walk then has not passed, whatever its jobs do.
  void leave_out(size_t index);
  bool left_out() const { return left_out_; }

  // The next camera was missing from its port once more; true while it may
  // still come back.
  bool may_wait_for_missing();
  void found_next() { misses_ = 0; }

 private:
  struct Entry {
    HubPort where;
    bool done = false;
  };

  std::vector<Entry> entries_;
  std::optional<size_t> current_;
  int misses_ = 0;
  bool left_out_ = false;
};

}  // namespace burnbox::single
