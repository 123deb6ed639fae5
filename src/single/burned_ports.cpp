#include "single/burned_ports.h"

#include <algorithm>

namespace burnbox::single {
namespace {

// A camera restarts within this much protocol time of the end of its job
// (the job's own search for a restarted camera gives up after as long); a
// burned instance still listed after it is taken to stay.
constexpr uint64_t kRestartWithinMs = 20000;

bool same_port(const ListedPort& a, const ListedPort& b) { return a.hub_id == b.hub_id && a.port == b.port; }

}  // namespace

void BurnedPorts::mark(const ListedPort& burned) {
  std::erase_if(entries_, [&](const Entry& entry) { return same_port(entry.burned, burned); });
  entries_.push_back({.burned = burned, .phase = Phase::kAwaitingRestart, .marked_at = clock::now()});
}

void BurnedPorts::update(const std::vector<ListedPort>& listed) {
  std::erase_if(entries_, [&](Entry& entry) {
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const ListedPort& camera) { return same_port(camera, entry.burned); });
    if (found == listed.end()) {
      if (entry.phase == Phase::kSettled) return true;  // unplugged
      entry.phase = Phase::kLeft;
      return false;
    }
    const bool restarted = found->device_id != entry.burned.device_id;
    const bool stayed = clock::protocol_ms_since(entry.marked_at) >= kRestartWithinMs;
    if (entry.phase == Phase::kLeft || restarted || stayed) entry.phase = Phase::kSettled;
    return false;
  });
}

bool BurnedPorts::holds(const std::string& hub_id, uint8_t port) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return entry.burned.hub_id == hub_id && entry.burned.port == port; });
}

}  // namespace burnbox::single
