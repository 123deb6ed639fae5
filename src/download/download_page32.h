#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "base/status.h"
#include "flash/download_job.h"
#include "flash/progress_sink.h"

namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::download {

// Marker bytes at flash address 0 of a 32-byte page part: invalid until the
// whole flash compared equal, then valid.
constexpr uint8_t kPage32InvalidMarker = 0xF5;
constexpr uint8_t kPage32ValidMarker = 0x55;

// The download for 32-byte page parts (flash types 6 and 166 to 169) on
// families 'f', 'g', 'h'. The image goes in with 0xF5 as its first byte; only
// after the flash compared equal is the valid marker 0x55 programmed at
// address 0 (and confirmed), and byte 0 of the job's image set to it. The
// device checksum out is the AP checksum on success and its complement on
// failure.
Result download_page32(flash::XuLink& link, const flash::DownloadJob& job);

// Writes the 4 KiB blocks of `data` (indexed by flash address) from `start`
// to `end`: each sector erased, then sent as two interleaved 4096-byte
// transfers at o and o + 32, each 64-byte run carrying one 32-byte page in
// its second half. kFail when any transfer failed (the remaining sectors are
// still written); a caller that reads the range back may rely on that alone.
Result write_pages32(flash::XuLink& link, std::span<const uint8_t> data, uint32_t start, uint32_t end,
                     flash::ProgressSink& progress);

}  // namespace burnbox::download
