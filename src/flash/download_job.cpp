#include "flash/download_job.h"

#include "base/job_timeline.h"
#include "base/trace.h"

namespace burnbox::flash {

Result stream_job_ready(const DownloadJob& job, const XuLink* link) {
  if (job.image.empty()) {
    trace("Download Data is NULL!\r\n");
    return Result(kFail, "the image is empty");
  }
  if (link == nullptr) {
    trace("NULL pExt Pointer fail.\r\n");
    return Result(kFail, "the camera has no channel");
  }
  return kOk;
}

void report(const DownloadJob& job, uint8_t status, uint8_t percentage) {
  // The loader streams program as they go and check at the end.
  if (status == kDownloadWriting) timeline::enter(timeline::Phase::kEraseProgram);
  if (status == kDownloadChecking) timeline::enter(timeline::Phase::kReadBackVerify);
  report_bytes(job, status, percentage);
}

void report_percentage(const DownloadJob& job, uint8_t percentage) { job.progress->on_percentage(percentage); }

void report_bytes(const DownloadJob& job, uint8_t status, uint8_t percentage) {
  job.progress->on_status(status);
  job.progress->on_percentage(percentage);
}

// Multiplies before dividing, since done / length alone would be 0 until the end. With 65536 of
// 131072 bytes done this gives 5 + 45 = 50; at the full length it gives 95, the same value as
// kPercentChecking.
uint8_t writing_percentage(uint64_t done, uint64_t length) {
  if (length == 0) return kPercentStarted;
  return static_cast<uint8_t>(kPercentStarted + 90 * done / length);
}

}  // namespace burnbox::flash
