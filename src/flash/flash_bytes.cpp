/*
 * Sends small flash transfers down one of two routes, chosen by the link's family. The register
 * route packs the request into an SpiRecord, while the window route takes the caller's buffer
 * directly.
 */
#include "flash/flash_bytes.h"

#include <algorithm>

#include "camera/family_facts.h"
#include "flash/spi_register_route.h"
#include "flash/window_route.h"
#include "flash/xu_link.h"

namespace burnbox::flash {

bool uses_window_route(camera::FamilyCode family) { return camera::facts_of(family).window_route; }

Status write_bytes(XuLink& link, uint16_t address, uint32_t count, const uint8_t* data) {
  if (uses_window_route(link.family())) return write_window(link, address, count, data);
  // Must come before the copy: record.data has a fixed size, and the limit also lets the count fit
  // the 16-bit field.
  if (count > kSpiRecordData) return kFail;
  SpiRecord record;
  record.address = address;
  record.count = static_cast<uint16_t>(count);
  std::copy_n(data, count, record.data.begin());
  return program_record(link, record);
}

Status read_bytes(XuLink& link, uint16_t address, uint32_t count, uint8_t* out) {
  if (uses_window_route(link.family())) return read_window(link, address, count, out);
  if (count > kSpiRecordData) return kFail;
  SpiRecord record;
  record.address = address;
  record.count = static_cast<uint16_t>(count);
  Status status = read_record(link, record);
  // Copied even when the read failed, so `out` holds flash data only if the status is kOk.
  std::copy_n(record.data.begin(), count, out);
  return status;
}

}  // namespace burnbox::flash
