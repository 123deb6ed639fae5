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
  void current_done(bool passed);
  void retry_current();
  bool current_is_pending() const;
  // The exit code the current camera's failed job ended with.
  void set_current_failure_code(int exit_code);
  // The exit code of the first camera whose job failed (and was not tried
  // again); nullopt when none did.
  std::optional<int> failure_code() const;

  // Leaves a camera out, for the reason `why`; the walk then has not passed,
  // whatever its jobs do.
  void leave_out(size_t index, std::string why);
  bool left_out() const { return left_out_; }

  // A camera the selection found no device set for, and why, so that
  // leaving it out can say so.
  void note_unmatched(const HubPort& where, std::string why);
  std::optional<std::string> unmatched_reason(size_t index) const;

  // True once, when a started walk has no camera left: its summary is due.
  bool take_end();
  // What the walk did: "3 of 4 burned, port 4 left out: WHY"; hubs are
  // named only when the walk spans several.
  std::string summary() const;

  // The next camera was missing from its port once more; true while it may
  // still come back.
  bool may_wait_for_missing();
  void found_next() { misses_ = 0; }

 private:
  enum class Outcome { kPending, kPassed, kFailed, kLeftOut };
  struct Entry {
    HubPort where;
    bool done = false;
    Outcome outcome = Outcome::kPending;
    std::string why;
    int failure_code = 0;
  };
  struct Unmatched {
    HubPort where;
    std::string why;
  };

  std::string place(const Entry& entry) const;

  std::vector<Entry> entries_;
  std::vector<Unmatched> unmatched_;
  bool end_taken_ = false;
  std::optional<size_t> current_;
  int misses_ = 0;
  bool left_out_ = false;
};

}  // namespace burnbox::single
