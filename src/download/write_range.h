#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "base/status.h"
#include "flash/download_job.h"
#include "flash/flash_type.h"
#include "flash/progress_sink.h"

namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::download {

// Rewrites flash [start, end) from `data` (indexed by flash address): the
// type's command table, every 4 KiB sector of the range erased, then the
// range written in transfer blocks with status 23 and the percentage before
// each. 32-byte page parts on families 'f', 'g', 'h' take the interleaved
// page writes. kOk written, kFail when any erase or write failed.
Result write_range(flash::XuLink& link, std::span<const uint8_t> data, flash::FlashType flash_type, uint32_t start,
                   uint32_t end, flash::ProgressSink& progress);

}  // namespace burnbox::download
