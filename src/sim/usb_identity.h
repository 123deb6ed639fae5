#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/guid.h"

namespace burnbox::sim {

// What a camera reports on the bus: its ids and the raw string descriptors
// (bLength, 3, UTF-16LE text) of iManufacturer, iProduct and iSerialNumber;
// an empty descriptor means the device has no such string (index 0).
struct UsbIdentity {
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd = 0;
  std::array<std::vector<uint8_t>, 3> strings;

  std::string string_text(size_t which) const;  // UTF-8
};

// A string descriptor holding `text` (UTF-8).
std::vector<uint8_t> string_descriptor_for(const std::string& text);

// The standard device descriptor; string indexes 1 to 3 where a string exists.
std::array<uint8_t, 18> device_descriptor(const UsbIdentity& identity);

// The configuration descriptor of a video function (or two, for a composite
// with a second video function on interface 2): interface association,
// video control interface with camera terminal, processing unit, a foreign
// extension unit, the unit with `xu_guid`, output terminal and interrupt
// endpoint, then the streaming interface with one uncompressed format.
std::vector<uint8_t> configuration_descriptor(const Guid& xu_guid, bool second_function);

// The answer to GET_DESCRIPTOR(string, index): index 0 lists language 0x0409.
std::optional<std::vector<uint8_t>> string_descriptor(const UsbIdentity& identity, uint8_t index);

// A GUID no tool of this product looks for: the unit of another vendor.
const Guid& foreign_xu_guid();

}  // namespace burnbox::sim
