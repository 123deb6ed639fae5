/*
 * Keeps a fixed table of learned hub ports, looked up by hub name and port number, in which port
 * number -1 marks a free entry.
 */
#include "multi/port_memory.h"

namespace burnbox::multi {

int PortMemory::find_remembered_port(const std::string& hub_name, int port_number) const {
  for (int i = 0; i < kPortCount; ++i) {
    const PortMemoryEntry& e = entries_[static_cast<size_t>(i)];
    // clear leaves the hub names behind, so without the -1 test a lookup for port -1 could match a
    // freed entry.
    if (e.port_number != -1 && e.port_number == port_number && e.hub_name == hub_name) return i;
  }
  return -1;
}

bool PortMemory::remember_port(const std::string& hub_name, int port_number, int index) {
  if (find_remembered_port(hub_name, port_number) != -1) return false;
  // A ninth port has no entry to go to.
  if (index < 0 || index >= kPortCount) return false;
  entries_[static_cast<size_t>(index)] = {hub_name, port_number};
  return true;
}

int PortMemory::learned_count() const {
  int count = 0;
  for (const PortMemoryEntry& e : entries_) count += e.port_number != -1 ? 1 : 0;
  return count;
}

void PortMemory::clear() {
  for (PortMemoryEntry& e : entries_) e.port_number = -1;
}

bool PortMemory::load(const platform::PortMemoryStore& store) {
  std::vector<platform::RememberedPort> saved = store.load();
  // Entries beyond the saved ones keep what they held.
  for (size_t i = 0; i < saved.size() && i < entries_.size(); ++i) {
    entries_[i] = {saved[i].hub_name, static_cast<int>(saved[i].port_number)};
  }
  return !saved.empty();
}

bool PortMemory::save(const platform::PortMemoryStore& store) const {
  std::vector<platform::RememberedPort> learned;
  for (const PortMemoryEntry& e : entries_) {
    // Free entries are skipped, so gaps close: ports learned at indexes 0 and 2 are saved as items
    // 0 and 1.
    if (e.port_number != -1) learned.push_back({e.hub_name, static_cast<uint32_t>(e.port_number)});
  }
  return store.save(learned);
}

}  // namespace burnbox::multi
