#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sim/bench_description.h"

// The files of a bench folder and the rules for changing them: the
// description is replaced atomically, so that a running burnbox never reads
// half of it; one lock file marks the burnbox process that drives the bench;
// another keeps two burnbox-sim runs from editing at the same time.
namespace burnbox::sim {

inline constexpr const char* kDescriptionFile = "bench.txt";
inline constexpr const char* kDriverLockFile = "bench.lock";
inline constexpr const char* kEditLockFile = "bench.edit.lock";
inline constexpr const char* kStateFile = "bench.state";

// Writes through a temporary file in the same folder, fsyncs it, renames it
// over `file` and fsyncs the folder. False (with `error`) leaves `file` as it was.
bool write_file_atomically(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// An flock held for the lifetime of the object.
class FileLock {
 public:
  // Takes the lock without waiting; null with `error` when another process
  // holds it. With `wait`, waits for it instead.
  static std::unique_ptr<FileLock> take(const std::filesystem::path& file, bool wait, std::string& error);
  // True when some process holds the lock on `file` now.
  static bool held_by_other(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

// Reads and checks a bench: the description, and that every camera's flash
// file exists with the size of its part.
std::optional<BenchDescription> load_bench(const std::filesystem::path& dir, std::string& error);

// The protection bits a running bench keeps beside a flash file ("<file>.status").
std::optional<uint8_t> read_protection(const std::filesystem::path& dir, const CameraConfig& camera);
void write_protection(const std::filesystem::path& dir, const CameraConfig& camera, uint8_t bits);

// Live states a running bench publishes, by camera id: "image", "boot-code",
// "loader", "restarting" or "off".
std::map<uint32_t, std::string> read_live_states(const std::filesystem::path& dir);

}  // namespace burnbox::sim
