/*
 * Wraps SQLite's default VFS to count sync calls while the real VFS does the work. Opening a file
 * puts a small header in front of the real file's storage and gives it a method table whose
 * functions find the real file behind the header and forward to it. Only the sync function adds
 * anything, an increment of a process-wide atomic counter. Installation has to come before the
 * connections to be counted are opened, since a connection keeps the VFS it was opened with.
 */
#include "support/sync_counter.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace burnbox::testing {
namespace {

std::atomic<uint64_t> syncs{0};
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs counting_vfs;
sqlite3_io_methods counting_methods;

// The wrapper's file: its own header, then the real VFS's file.
struct CountingFile {
  // Must stay the first member: SQLite passes a pointer to it, and the casts treat that pointer as
  // the whole wrapper.
  sqlite3_file base;
  // The real file starts right after this header, in the same block that SQLite allocates.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<CountingFile*>(file)->real(); }

int file_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int file_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  return real_of(f)->pMethods->xRead(real_of(f), b, n, o);
}
int file_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
}
int file_truncate(sqlite3_file* f, sqlite3_int64 s) { return real_of(f)->pMethods->xTruncate(real_of(f), s); }
int file_sync(sqlite3_file* f, int flags) {
  // Counted before the call, so a sync that fails counts too.
  ++syncs;
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int file_size(sqlite3_file* f, sqlite3_int64* s) { return real_of(f)->pMethods->xFileSize(real_of(f), s); }
int file_lock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); }
int file_unlock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); }
int file_check_lock(sqlite3_file* f, int* r) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), r); }
int file_control(sqlite3_file* f, int op, void* a) { return real_of(f)->pMethods->xFileControl(real_of(f), op, a); }
int file_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int file_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int file_shm_map(sqlite3_file* f, int i, int s, int e, void volatile** p) {
  return real_of(f)->pMethods->xShmMap(real_of(f), i, s, e, p);
}
int file_shm_lock(sqlite3_file* f, int o, int n, int fl) {
  return real_of(f)->pMethods->xShmLock(real_of(f), o, n, fl);
}
void file_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int file_shm_unmap(sqlite3_file* f, int d) { return real_of(f)->pMethods->xShmUnmap(real_of(f), d); }
int file_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  return real_of(f)->pMethods->xFetch(real_of(f), o, n, p);
}
int file_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real_of(f)->pMethods->xUnfetch(real_of(f), o, p); }

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  CountingFile* counting = reinterpret_cast<CountingFile*>(file);
  // SQLite closes a file only when its method table is set, so the pointer starts null in case the
  // real open fails early.
  counting->base.pMethods = nullptr;
  const int rc = real_vfs->xOpen(real_vfs, name, counting->real(), flags, out_flags);
  // Follows the real file's table rather than the return code: a failed open that still set its
  // methods needs a close, and this lets SQLite's close reach it.
  if (counting->real()->pMethods != nullptr) counting->base.pMethods = &counting_methods;
  return rc;
}

}  // namespace

void count_sqlite_syncs() {
  // A second call would find the counting VFS as the default and make it forward to itself without
  // end.
  if (real_vfs != nullptr) return;
  real_vfs = sqlite3_vfs_find(nullptr);
  // Version 3 tells SQLite that the shared memory and fetch methods exist; they forward without a
  // check, so the real files must have them too.
  counting_methods = {.iVersion = 3,
                      .xClose = file_close,
                      .xRead = file_read,
                      .xWrite = file_write,
                      .xTruncate = file_truncate,
                      .xSync = file_sync,
                      .xFileSize = file_size,
                      .xLock = file_lock,
                      .xUnlock = file_unlock,
                      .xCheckReservedLock = file_check_lock,
                      .xFileControl = file_control,
                      .xSectorSize = file_sector,
                      .xDeviceCharacteristics = file_device,
                      .xShmMap = file_shm_map,
                      .xShmLock = file_shm_lock,
                      .xShmBarrier = file_shm_barrier,
                      .xShmUnmap = file_shm_unmap,
                      .xFetch = file_fetch,
                      .xUnfetch = file_unfetch};
  // The copy keeps the real VFS's other functions, such as delete and access, so only opening is
  // intercepted.
  std::memcpy(&counting_vfs, real_vfs, sizeof counting_vfs);
  counting_vfs.zName = "counting-syncs";
  // SQLite allocates this many bytes for each file, so it must cover the header and the real file
  // behind it.
  counting_vfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + real_vfs->szOsFile;
  counting_vfs.xOpen = vfs_open;
  counting_vfs.pNext = nullptr;
  // The 1 makes it the default. SQLite keeps the pointer, which is why the structure has static
  // storage.
  sqlite3_vfs_register(&counting_vfs, 1);
}

uint64_t sqlite_syncs() { return syncs.load(); }

}  // namespace burnbox::testing
