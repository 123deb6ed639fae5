#pragma once

#include <atomic>
#include <cstdint>

#include "flash/progress_sink.h"

namespace burnbox::flash {

// A byte the worker writes and a window timer on another thread reads.
using ReportByte = std::atomic<uint8_t>;

// Progress kept in the bytes a window's timers poll: each report is stored
// into its byte, and a report whose byte the window does not keep is dropped.
// Copies write into the same bytes, which outlive every copy.
class PolledProgress : public ProgressSink {
 public:
  struct Bytes {
    ReportByte* status = nullptr;
    ReportByte* percentage = nullptr;
    ReportByte* checksum = nullptr;
    ReportByte* device_checksum = nullptr;
    ReportByte* batch_result = nullptr;
  };

  PolledProgress() = default;
  explicit PolledProgress(Bytes bytes) : bytes_(bytes) {}

  void on_status(uint8_t status) override;
  void on_percentage(uint8_t percentage) override;
  void on_checksum(uint8_t checksum) override;
  void on_device_checksum(uint8_t checksum) override;
  void on_batch_result(uint8_t failures) override;

 private:
  Bytes bytes_;
};

}  // namespace burnbox::flash
