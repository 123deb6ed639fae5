#pragma once

#include <cstdint>
#include <vector>

#include "flash/flash_type.h"
#include "flash/polled_progress.h"

namespace burnbox::flash {

// A download the multi-camera window prepares on its thread and a port's
// worker runs later: a copy of the image and where the results go.
struct StoredJob {
  std::vector<uint8_t> image{};
  FlashType flash_type{};
  // The window's bytes for the port, which outlive the job.
  PolledProgress progress;
  // The stage marks of the family 'l' stream ('P', 'Q', 'R' or 0).
  char first_mark = 0;
  char second_mark = 0;
};

}  // namespace burnbox::flash
