/*
 * Keeps a flash part's bytes in an array and carries changes back to a file when the part was
 * opened from one. Programs, erases and loads alter the array and widen a single dirty range
 * through mark(); flush() writes that range out and empties it. The destructor flushes before it
 * closes the descriptor, as the write needs it open.
 */
#include "sim/flash_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace burnbox::sim {

FlashMemory::FlashMemory(uint32_t size) : cells_(size, 0xFF) {}

FlashMemory::~FlashMemory() {
  flush();
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<FlashMemory> FlashMemory::open_file(const std::filesystem::path& file, uint32_t size,
                                                    std::string& error) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = file.string() + ": cannot open the flash file: " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) != size) {
    error = file.string() + ": the flash file holds " + std::to_string(info.st_size) + " bytes, the part has " +
            std::to_string(size);
    ::close(fd);
    return nullptr;
  }
  auto memory = std::make_unique<FlashMemory>(size);
  size_t done = 0;
  // pread may return fewer bytes than asked, so the loop continues from `done`; 0 means the file
  // ended early and counts as a failure.
  while (done < size) {
    ssize_t n = ::pread(fd, memory->cells_.data() + done, size - done, static_cast<off_t>(done));
    if (n <= 0) {
      error = file.string() + ": cannot read the flash file";
      ::close(fd);
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  // Ownership of the descriptor passes here; until then fd_ is -1 and the failure paths close it
  // themselves.
  memory->fd_ = fd;
  return memory;
}

// One span covers all changes: programs at 0x10 and 0x2000 give [0x10, 0x2001), and the untouched
// cells between are written too.
void FlashMemory::mark(uint32_t first, uint32_t end) {
  dirty_begin_ = std::min(dirty_begin_, first);
  dirty_end_ = std::max(dirty_end_, end);
}

void FlashMemory::program(uint32_t address, uint8_t value) {
  uint32_t a = address % size();
  // The AND can only clear bits: 0x3C programmed over 0xF0 leaves 0x30.
  uint8_t next = cells_[a] & value;
  if (next == cells_[a]) return;
  cells_[a] = next;
  ++programs_;
  mark(a, a + 1);
}

void FlashMemory::erase(uint32_t address, uint32_t length) {
  if (address >= size()) return;
  // The sum is taken in 64 bits so that a large length is cut at the end of the part instead of
  // wrapping to a small address.
  uint32_t end = std::min<uint64_t>(size(), static_cast<uint64_t>(address) + length);
  std::fill(cells_.begin() + address, cells_.begin() + end, uint8_t{0xFF});
  mark(address, end);
}

void FlashMemory::load(uint32_t address, std::span<const uint8_t> bytes) {
  if (address >= size()) return;
  size_t n = std::min<size_t>(bytes.size(), size() - address);
  std::copy_n(bytes.begin(), n, cells_.begin() + address);
  mark(address, address + static_cast<uint32_t>(n));
}

void FlashMemory::flush() {
  if (dirty_begin_ >= dirty_end_) return;
  if (fd_ >= 0) {
    size_t done = 0;
    size_t length = dirty_end_ - dirty_begin_;
    while (done < length) {
      ssize_t n =
          ::pwrite(fd_, cells_.data() + dirty_begin_ + done, length - done, static_cast<off_t>(dirty_begin_ + done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  // With these extremes the min and max in mark() take the next change's bounds as they are.
  dirty_begin_ = UINT32_MAX;
  dirty_end_ = 0;
}

}  // namespace burnbox::sim
