#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "base/status.h"
#include "flash/flash_type.h"
#include "flash/polled_progress.h"
#include "flash/progress_sink.h"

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

// One download as the windows hand it to the engine. The image is patched in
// place (flash code byte, header bytes, the page-mode marker), so the caller
// sees what went into the flash.
struct DownloadJob {
  std::span<uint8_t> image{};
  FlashType flash_type{};
  // Where the status, percentage, checksums and batch result go.
  ProgressSink* progress = &ignored_progress();
  // The camera's slot in a batch, which the loader's enable value carries.
  int batch_slot = 0;
  // Restart the camera when done.
  bool reset_after = true;
  // Erase the flash type's whole size instead of the sectors the image covers.
  bool size_from_type = false;
  // The operator's override (Shift and Control held as the job started):
  // family 'n' restarts into the controller's own loader whatever the image
  // and the camera's layout.
  bool operator_override = false;

  uint32_t length() const { return static_cast<uint32_t>(image.size()); }
};

// The bytes a window keeps for one download, with a job reporting into them.
struct DownloadReport : PolledProgress {
  ReportByte status{0};
  ReportByte percentage{0};
  ReportByte checksum{0};
  ReportByte device_checksum{0};
  ReportByte batch_result{0};

  DownloadReport()
      : PolledProgress({.status = &status,
                        .percentage = &percentage,
                        .checksum = &checksum,
                        .device_checksum = &device_checksum,
                        .batch_result = &batch_result}) {}
  DownloadReport(const DownloadReport&) = delete;
  DownloadReport& operator=(const DownloadReport&) = delete;

  void attach(DownloadJob& job) { job.progress = this; }
};

// A status with its percentage; entering the writing or checking phase also
// marks the job's timeline.
void report(const DownloadJob& job, uint8_t status, uint8_t percentage);
// A loader stream needs an image and a camera to send it to; kFail says
// which is missing.
Result stream_job_ready(const DownloadJob& job, const XuLink* link);
void report_percentage(const DownloadJob& job, uint8_t percentage);
// Status and percentage without marking the timeline (the procedures whose
// phases are marked elsewhere).
void report_bytes(const DownloadJob& job, uint8_t status, uint8_t percentage);

// 5 + 90 × done / length, in integer arithmetic.
uint8_t writing_percentage(uint64_t done, uint64_t length);

}  // namespace burnbox::flash
