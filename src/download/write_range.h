#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "flash/download_job.h"

namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::download {

// Rewrites flash [start, end) from `data` (indexed by flash address): the
// type's command table, every 4 KiB sector of the range erased, then the
// range written in transfer blocks with status 23 and the percentage before
// each. 32-byte page parts on families 'f', 'g', 'h' take the interleaved
// page writes. kOk written, kFail when any erase or write failed.
[[nodiscard]] Status write_range(flash::XuLink& link, std::span<const uint8_t> data, uint8_t flash_type, uint32_t start,
                                 uint32_t end, flash::ReportByte* status, flash::ReportByte* percentage);

}  // namespace burnbox::download
