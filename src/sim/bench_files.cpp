#include "sim/bench_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "base/stale_temporaries.h"
#include "base/text.h"

namespace burnbox::sim {

namespace fs = std::filesystem;

namespace {

// ".NAME.tmp" and the decimal digits of one 32-bit random number.
constexpr TemporaryNaming kTemporaryNaming{.infix = ".tmp", .suffix_length = 10, .digits_only = true};

}  // namespace

bool write_file_atomically(const fs::path& file, std::string_view bytes, std::string& error) {
  std::random_device random;
  fs::path temporary = file.parent_path() / ("." + file.filename().string() + std::string(kTemporaryNaming.infix) +
                                             std::to_string(random()));
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = temporary.string() + ": cannot create: " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
    error = file.string() + ": cannot write: " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  remove_stale_temporaries(file, kTemporaryNaming);
  return true;
}

std::unique_ptr<FileLock> FileLock::take(const fs::path& file, bool wait, std::string& error) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = file.string() + ": cannot open the lock file: " + std::strerror(errno);
    return nullptr;
  }
  // Without wait, LOCK_NB makes flock fail at once if the lock is taken.
  if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    error = file.string() + ": held by another process";
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

bool FileLock::held_by_other(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock fails against an exclusive holder but not against another probe like this one.
  // Closing the descriptor gives it up again.
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

FileLock::~FileLock() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

std::optional<BenchDescription> load_bench(const fs::path& dir, std::string& error) {
  fs::path file = dir / kDescriptionFile;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": no bench description here (make one with: burnbox-sim new " + dir.string() + ")";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::optional<BenchDescription> bench = parse_bench_description(text.str(), file.string(), error);
  if (!bench) return std::nullopt;
  for (const CameraConfig& c : bench->cameras) {
    fs::path flash = dir / c.flash_file;
    std::error_code ec;
    auto size = fs::file_size(flash, ec);
    std::string where = " (" + file.string() + ":" + std::to_string(c.description_line) + ")";
    if (ec) {
      error = flash.string() + ": the flash file is missing" + where;
      return std::nullopt;
    }
    // The part's size comes from the description, so a flash file of 65536 bytes fails for a part
    // of 131072.
    if (size != c.part.size) {
      error = flash.string() + ": the flash file holds " + std::to_string(size) + " bytes, its part has " +
              std::to_string(c.part.size) + where;
      return std::nullopt;
    }
  }
  return bench;
}

namespace {

fs::path protection_file(const fs::path& dir, const CameraConfig& camera) {
  return dir / (camera.flash_file + ".status");
}

}  // namespace

std::optional<uint8_t> read_protection(const fs::path& dir, const CameraConfig& camera) {
  std::ifstream in(protection_file(dir, camera));
  std::string text;
  // A missing or empty status file gives nullopt, as does a value above 0xFF.
  if (!(in >> text)) return std::nullopt;
  auto value = parse_number(text);
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

// A failed write is not reported to the caller.
void write_protection(const fs::path& dir, const CameraConfig& camera, uint8_t bits) {
  std::string ignored;
  write_file_atomically(protection_file(dir, camera), format("0x%02X\n", bits), ignored);
}

std::map<uint32_t, std::string> read_live_states(const fs::path& dir) {
  std::map<uint32_t, std::string> states;
  // Without a lock holder the state file may be left over from an earlier run, so it is not read.
  if (!FileLock::held_by_other(dir / kDriverLockFile)) return states;
  std::ifstream in(dir / kStateFile);
  uint32_t id = 0;
  std::string state;
  while (in >> id >> state) states[id] = state;
  return states;
}

}  // namespace burnbox::sim
