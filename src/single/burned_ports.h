#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"

namespace burnbox::single {

// Where a camera is plugged in, and which device instance it is there now
// (a camera that restarts comes back as a new instance on the same port).
struct ListedPort {
  std::string hub_id;
  uint8_t port = 0;
  std::string device_id;
};

// The hub ports whose camera this window has burned. An automatic download
// leaves such a camera alone until it has been unplugged, so that neither
// the camera's own restart at the end of a burn (it leaves the bus for a
// moment and comes back as a new device instance) nor a rebuild of the
// camera list burns it a second time and spends another serial number.
class BurnedPorts {
 public:
  // A job has ended on the camera listed as `burned`.
  void mark(const ListedPort& burned);
  // A rebuild of the camera list found these cameras.
  void update(const std::vector<ListedPort>& listed);
  // True while the camera burned on this port has not been unplugged.
  bool holds(const std::string& hub_id, uint8_t port) const;

 private:
  enum class Phase {
    kAwaitingRestart,  // the burned instance may still restart
    kLeft,             // seen gone: restarting, or unplugged
    kSettled,          // back after its restart, or it never restarted
  };
  struct Entry {
    ListedPort burned;
    Phase phase = Phase::kAwaitingRestart;
    clock::TimePoint marked_at;
  };
  std::vector<Entry> entries_;
};

}  // namespace burnbox::single
