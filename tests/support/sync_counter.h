#pragma once

#include <cstdint>

// Counts the syncs SQLite asks of the disk (each one an fsync or
// fdatasync), through a VFS wrapped around the default one and made the
// default, so that every connection of the process goes through it.
namespace burnbox::testing {

void count_sqlite_syncs();
uint64_t sqlite_syncs();

}  // namespace burnbox::testing
