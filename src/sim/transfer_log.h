#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "base/status.h"
#include "sim/device_time.h"

namespace burnbox::sim {

// One extension-unit transfer as it reached a simulated camera.
struct TransferRecord {
  std::string camera;  // "hub1:3"
  uint64_t number = 0;
  const char* via = "ks";    // "ks" or "tunnel"
  const char* request = "";  // GET_CUR, GET_LEN or SET_CUR
  uint8_t selector = 0;
  size_t size = 0;                 // bytes asked for or sent; the length answered for GET_LEN
  std::span<const uint8_t> bytes;  // sent, or answered
  Status status = kOk;
  Micros time{0};
};

// "hub1:3 #12 ks SET_CUR sel=14 size=4 data=00100000 status=0x00000000 time=258us"
std::string format_transfer(const TransferRecord& record);

// A transfer log file, appended to one line per transfer; shared by every
// camera that logs into it.
class TransferLog {
 public:
  static std::shared_ptr<TransferLog> open(const std::filesystem::path& file, std::string& error);
  ~TransferLog();
  TransferLog(const TransferLog&) = delete;
  TransferLog& operator=(const TransferLog&) = delete;

  void write(const TransferRecord& record);
  const std::filesystem::path& file() const { return file_; }

 private:
  TransferLog(std::filesystem::path file, FILE* out) : file_(std::move(file)), out_(out) {}

  std::filesystem::path file_;
  std::mutex mutex_;
  FILE* out_;
};

}  // namespace burnbox::sim
