#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "base/status.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

class XuLink;

// The `download status` byte: the windows' timers act on these values.
enum DownloadStatus : uint8_t {
  kDownloadStarted = 22,
  kDownloadWriting = 23,
  kDownloadChecking = 24,
  // Success or failure: the result tells.
  kDownloadFinished = 25,
  // The device computes its own checksum of what it wrote (download_loader_stream).
  kDownloadDeviceChecksum = 26,
  kDownloadFailed = 27,
};

// Percentages written with the status values.
constexpr uint8_t kPercentStarted = 5;
constexpr uint8_t kPercentChecking = 95;
constexpr uint8_t kPercentDone = 100;

// A byte the worker writes and a window timer on another thread reads.
using ReportByte = std::atomic<uint8_t>;

// One download as the windows hand it to the engine. The image is patched in
// place (flash code byte, header bytes, the page-mode marker), so the caller
// sees what went into the flash. Every report byte is optional.
struct DownloadJob {
  std::span<uint8_t> image{};
  FlashType flash_type{};
  ReportByte* checksum_out = nullptr;
  ReportByte* device_checksum_out = nullptr;
  ReportByte* status = nullptr;
  ReportByte* percentage = nullptr;
  // The camera's slot in a batch, which the loader's enable value carries,
  // and where the loader-driven downloads leave their failure count.
  int batch_slot = 0;
  ReportByte* batch_result = nullptr;
  // Restart the camera when done.
  bool reset_after = true;
  // Erase the flash type's whole size instead of the sectors the image covers.
  bool size_from_type = false;
  // The operator's override (Shift and Control held as the job started):
  // family 'n' restarts into the controller's own loader whatever the image
  // and the camera's layout.
  bool operator_override = false;
  std::function<void(int)> callback{};

  uint32_t length() const { return static_cast<uint32_t>(image.size()); }
};

// The four bytes a window keeps for one download, with a job pointed at them.
struct DownloadReport {
  ReportByte status{0};
  ReportByte percentage{0};
  ReportByte checksum{0};
  ReportByte device_checksum{0};
  ReportByte batch_result{0};

  void attach(DownloadJob& job) {
    job.status = &status;
    job.percentage = &percentage;
    job.checksum_out = &checksum;
    job.device_checksum_out = &device_checksum;
    job.batch_result = &batch_result;
  }
};

// Writers of the optional report bytes.
inline void put(ReportByte* byte, uint8_t value) {
  if (byte != nullptr) byte->store(value);
}
void report(const DownloadJob& job, uint8_t status, uint8_t percentage);
// A loader stream needs an image and a camera to send it to; traces which is
// missing.
bool stream_job_ready(const DownloadJob& job, const XuLink* link);
void report_percentage(const DownloadJob& job, uint8_t percentage);
// Status and percentage without the callback (the procedures that have none).
void report_bytes(const DownloadJob& job, uint8_t status, uint8_t percentage);

// 5 + 90 × done / length, in integer arithmetic.
uint8_t writing_percentage(uint64_t done, uint64_t length);

}  // namespace burnbox::flash
