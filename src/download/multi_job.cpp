#include "download/multi_job.h"

#include "base/discard.h"
#include "camera/register_map.h"
#include "download/download_firmware.h"
#include "families/parallel_flash/download_staged_parallel_flash.h"
#include "flash/flash_camera.h"

namespace burnbox::download {
namespace {

flash::DownloadJob job_of(flash::StoredJob& stored) {
  return flash::DownloadJob{.image = stored.image,
                            .flash_type = stored.flash_type,
                            .progress = &stored.progress,
                            .reset_after = true,
                            .size_from_type = false};
}

}  // namespace

void store_job(flash::FlashCamera& fc, std::span<const uint8_t> image, flash::FlashType flash_type,
               const flash::PolledProgress& progress, char first_mark, char second_mark) {
  fc.stored_job = flash::StoredJob{.image = std::vector<uint8_t>(image.begin(), image.end()),
                                   .flash_type = flash_type,
                                   .progress = progress,
                                   .first_mark = first_mark,
                                   .second_mark = second_mark};
}

Result run_stored_download(flash::FlashCamera& fc, bool operator_override) {
  if (!fc.stored_job) return Result(kFail, "no job is stored for the camera");
  if (flash::XuLink* link = fc.link()) {
    uint8_t unused = 0;
    discard(link->read_register(camera::reg::kBootRequest, unused),
            "the read only wakes the register route; its value is not used");
  }
  flash::DownloadJob job = job_of(*fc.stored_job);
  job.operator_override = operator_override;
  return download_firmware(fc, job);
}

Result run_stored_mcm(flash::FlashCamera& fc) {
  if (!fc.stored_job) return Result(kFail, "no job is stored for the camera");
  flash::DownloadJob job = job_of(*fc.stored_job);
  return families::parallel_flash::download_staged_parallel_flash(fc, job, fc.stored_job->first_mark,
                                                                  fc.stored_job->second_mark);
}

}  // namespace burnbox::download
