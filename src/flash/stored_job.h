#pragma once

#include <cstdint>
#include <vector>

#include "flash/download_job.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

// A download the multi-camera window prepares on its thread and a port's
// worker runs later: a copy of the image and where the results go.
struct StoredJob {
  std::vector<uint8_t> image{};
  FlashType flash_type{};
  ReportByte* checksum_out = nullptr;
  ReportByte* device_checksum_out = nullptr;
  ReportByte* status = nullptr;
  ReportByte* percentage = nullptr;
  // The stage marks of the family 'l' stream ('P', 'Q', 'R' or 0).
  char first_mark = 0;
  char second_mark = 0;
};

}  // namespace burnbox::flash
