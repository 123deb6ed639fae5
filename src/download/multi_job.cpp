#include "download/multi_job.h"

#include "camera/register_map.h"
#include "download/download_firmware.h"
#include "families/parallel_flash/download_staged_parallel_flash.h"
#include "flash/flash_camera.h"

namespace burnbox::download {
namespace {

flash::DownloadJob job_of(flash::StoredJob& stored) {
  return flash::DownloadJob{.image = stored.image,
                            .flash_type = stored.flash_type,
                            .checksum_out = stored.checksum_out,
                            .device_checksum_out = stored.device_checksum_out,
                            .status = stored.status,
                            .percentage = stored.percentage,
                            .reset_after = true,
                            .size_from_type = false};
}

}  // namespace

void store_job(flash::FlashCamera& fc, std::span<const uint8_t> image, uint8_t flash_type, flash::ReportByte* checksums,
               flash::ReportByte* status, flash::ReportByte* percentage, char first_mark, char second_mark) {
  fc.stored_job = flash::StoredJob{.image = std::vector<uint8_t>(image.begin(), image.end()),
                                   .flash_type = flash_type,
                                   .checksum_out = checksums,
                                   .device_checksum_out = checksums != nullptr ? checksums + 1 : nullptr,
                                   .status = status,
                                   .percentage = percentage,
                                   .first_mark = first_mark,
                                   .second_mark = second_mark};
}

Status run_stored_download(flash::FlashCamera& fc, bool operator_override) {
  if (!fc.stored_job) return kFail;
  if (flash::XuLink* link = fc.link()) {
    uint8_t unused = 0;
    // The read only wakes the register route; its value is not used.
    (void)link->read_register(camera::reg::kBootRequest, unused);
  }
  flash::DownloadJob job = job_of(*fc.stored_job);
  job.operator_override = operator_override;
  return download_firmware(fc, job);
}

Status run_stored_mcm(flash::FlashCamera& fc) {
  if (!fc.stored_job) return kFail;
  flash::DownloadJob job = job_of(*fc.stored_job);
  return families::parallel_flash::download_staged_parallel_flash(fc, job, fc.stored_job->first_mark,
                                                                  fc.stored_job->second_mark);
}

}  // namespace burnbox::download
