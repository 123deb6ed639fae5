#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port_memory_store.h"

// Which physical hub port is which list row: eight entries, row 01 to 08.
namespace burnbox::multi {

inline constexpr int kPortCount = 8;

struct PortMemoryEntry {
  std::string hub_name;
  int port_number = -1;  // -1: not learned
};

class PortMemory {
 public:
  // The first entry with exactly this hub name and port number, or -1.
  int find_remembered_port(const std::string& hub_name, int port_number) const;
  // Stores the port at `index` unless some entry already holds it, or the
  // index is outside the eight entries.
  bool remember_port(const std::string& hub_name, int port_number, int index);
  // Entries with a port number.
  int learned_count() const;
  // Forgets every port number; hub names stay but no longer count.
  void clear();

  // Loads entries 01 to SavedCount; false when nothing was saved.
  bool load(const platform::PortMemoryStore& store);
  // Writes the learned entries and their count.
  bool save(const platform::PortMemoryStore& store) const;

  const PortMemoryEntry& operator[](int index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  std::array<PortMemoryEntry, kPortCount> entries_;
};

}  // namespace burnbox::multi
