#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace burnbox::sim {

// The cells of one flash part. Programming only clears bits and erasing sets
// them; with a backing file every change reaches the file at flush(), so that
// another process sees the same chip and a camera that loses power keeps what
// it had written.
class FlashMemory {
 public:
  // An erased part held in memory only.
  explicit FlashMemory(uint32_t size);
  ~FlashMemory();
  FlashMemory(const FlashMemory&) = delete;
  FlashMemory& operator=(const FlashMemory&) = delete;

  // Opens a flash file that must hold exactly `size` bytes; null with
  // `error` set otherwise.
  static std::unique_ptr<FlashMemory> open_file(const std::filesystem::path& file, uint32_t size, std::string& error);

  uint32_t size() const { return static_cast<uint32_t>(cells_.size()); }
  uint8_t at(uint32_t address) const { return cells_[address % cells_.size()]; }
  std::span<const uint8_t> cells() const { return cells_; }

  void program(uint32_t address, uint8_t value);
  void erase(uint32_t address, uint32_t length);
  // Replaces the contents outright (a part programmed before it was plugged).
  void load(uint32_t address, std::span<const uint8_t> bytes);

  // Writes what changed since the last flush to the backing file.
  void flush();
  // How many programs have changed a cell so far.
  uint64_t programs() const { return programs_; }

 private:
  void mark(uint32_t first, uint32_t end);

  std::vector<uint8_t> cells_;
  int fd_ = -1;
  uint32_t dirty_begin_ = UINT32_MAX;
  uint32_t dirty_end_ = 0;
  uint64_t programs_ = 0;
};

}  // namespace burnbox::sim
