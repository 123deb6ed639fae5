/*
 * Builds a simulated camera's USB descriptors as raw bytes. The configuration grows front to back
 * in one vector, and a length that covers later blocks starts as zero and is filled in once they
 * are appended, at an offset because appending may move the storage. String indexes are one above
 * positions in the identity's array; the device descriptor and the string lookup both rely on
 * that.
 */
#include "sim/usb_identity.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/text.h"

namespace burnbox::sim {

std::string UsbIdentity::string_text(size_t which) const {
  const std::vector<uint8_t>& d = strings.at(which);
  if (d.size() < 2) return "";
  return utf16_to_utf8(utf16_from_le_bytes(d.data() + 2, d.size() - 2));
}

std::vector<uint8_t> string_descriptor_for(const std::string& text) {
  std::vector<uint8_t> body = utf16le_bytes(utf8_to_utf16(text));
  // The one-byte length counts the two header bytes too, so at most 253 bytes of text fit. Cutting
  // to 252 keeps 126 whole UTF-16 units and makes a descriptor of 254 bytes.
  if (body.size() > 253) body.resize(252);
  std::vector<uint8_t> d(body.size() + 2);
  d[0] = static_cast<uint8_t>(d.size());
  d[1] = 0x03;
  std::copy(body.begin(), body.end(), d.begin() + 2);
  return d;
}

std::array<uint8_t, 18> device_descriptor(const UsbIdentity& id) {
  std::array<uint8_t, 18> d{0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40};
  put_le16(&d[8], id.vid);
  put_le16(&d[10], id.pid);
  put_le16(&d[12], id.bcd);
  // A missing string leaves the other indexes where they are: a product string alone gives 0, 2,
  // 0.
  for (size_t i = 0; i < 3; ++i) d[14 + i] = id.strings[i].empty() ? 0 : static_cast<uint8_t>(i + 1);
  d[17] = 1;
  return d;
}

const Guid& foreign_xu_guid() {
  static const Guid guid = Guid::from_string("{2C49F8E1-3A76-4B0D-9C5E-8D1B7F604A33}");
  return guid;
}

namespace {

void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

void append_extension_unit(std::vector<uint8_t>& out, uint8_t unit_id, uint8_t source, const Guid& guid) {
  // bLength, CS_INTERFACE, VC_EXTENSION_UNIT, bUnitID, guidExtensionCode,
  // bNumControls, bNrInPins, baSourceID, bControlSize, bmControls, iExtension
  std::vector<uint8_t> unit{26, 0x24, 0x06, unit_id};
  unit.insert(unit.end(), guid.bytes.begin(), guid.bytes.end());
  append(unit, {27, 1, source, 3, 0xFF, 0xFF, 0x0F, 0});
  // 4 bytes, a 16-byte GUID and 8 more make 28, which replaces the 26 set above.
  unit[0] = static_cast<uint8_t>(unit.size());
  out.insert(out.end(), unit.begin(), unit.end());
}

void append_function(std::vector<uint8_t>& out, uint8_t control_if, const Guid* xu_guid) {
  uint8_t stream_if = control_if + 1;
  append(out, {8, 0x0B, control_if, 2, 0x0E, 0x03, 0x00, 0});     // interface association
  append(out, {9, 0x04, control_if, 0, 1, 0x0E, 0x01, 0x00, 0});  // video control
  size_t header = out.size();
  append(out, {13, 0x24, 0x01, 0x00, 0x01, 0, 0, 0x80, 0x8D, 0x5B, 0x00, 1, stream_if});      // VC header
  append(out, {18, 0x24, 0x02, 1, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x0E, 0x00, 0x00});  // camera terminal
  append(out, {11, 0x24, 0x05, 2, 1, 0, 0, 2, 0x7F, 0x15, 0});                                // processing unit
  append_extension_unit(out, 3, 2, foreign_xu_guid());
  if (xu_guid != nullptr) append_extension_unit(out, 4, 3, *xu_guid);
  append(out, {9, 0x24, 0x03, 5, 0x01, 0x01, 0, xu_guid != nullptr ? uint8_t{4} : uint8_t{3}, 0});  // output terminal
  // Counts from the header through the output terminal, without the interrupt endpoint: 13 + 18 +
  // 11 + 28 + 28 + 9 = 107 bytes, or 79 when `xu_guid` is null.
  put_le16(&out[header + 5], static_cast<uint16_t>(out.size() - header));
  append(out, {7, 0x05, 0x83, 0x03, 0x10, 0x00, 0x06});          // interrupt endpoint
  append(out, {5, 0x25, 0x03, 0x10, 0x00});                      // class-specific endpoint
  append(out, {9, 0x04, stream_if, 0, 1, 0x0E, 0x02, 0x00, 0});  // video streaming
  size_t input_header = out.size();
  append(out, {14, 0x24, 0x01, 1, 0, 0, 0x81, 0, 5, 0, 0, 0, 1, 0});
  // Uncompressed YUY2, one frame size (640x480).
  std::vector<uint8_t> format{27, 0x24, 0x04, 1, 1};
  const uint8_t yuy2[16] = {0x59, 0x55, 0x59, 0x32, 0x00, 0x00, 0x10, 0x00,
                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  format.insert(format.end(), yuy2, yuy2 + 16);
  append(format, {16, 1, 0, 0, 0, 0});
  out.insert(out.end(), format.begin(), format.end());
  // Fields are little-endian: 0x0280 by 0x01E0 is 640x480, 0x00096000 is 614400 bytes a frame at
  // two bytes a pixel, and 0x00051615 is 333333 units of 100 ns, about 30 frames a second.
  append(out, {30,   0x24, 0x05, 1,    0,    0x80, 0x02, 0xE0, 0x01, 0, 0, 0x65, 0x04, 0,    0,
               0xCA, 0x08, 0,    0x60, 0x09, 0,    0x15, 0x16, 0x05, 0, 1, 0x15, 0x16, 0x05, 0});
  put_le16(&out[input_header + 4], static_cast<uint16_t>(out.size() - input_header));
  append(out, {7, 0x05, 0x81, 0x02, 0x00, 0x02, 0x00});  // bulk video endpoint
}

}  // namespace

std::vector<uint8_t> configuration_descriptor(const Guid& xu_guid, bool second_function) {
  std::vector<uint8_t> out{9, 0x02, 0, 0, static_cast<uint8_t>(second_function ? 4 : 2), 1, 0, 0x80, 0xFA};
  append_function(out, 0, &xu_guid);
  // Takes interfaces 2 and 3; with no GUID passed, its output terminal is fed by unit 3.
  if (second_function) append_function(out, 2, nullptr);
  // The first function takes 223 bytes, so the total is 232, or 427 with the 195 of the second.
  put_le16(&out[2], static_cast<uint16_t>(out.size()));
  return out;
}

std::optional<std::vector<uint8_t>> string_descriptor(const UsbIdentity& identity, uint8_t index) {
  if (index == 0) return std::vector<uint8_t>{4, 0x03, 0x09, 0x04};
  if (index > 3 || identity.strings[index - 1].empty()) return std::nullopt;
  return identity.strings[index - 1];
}

}  // namespace burnbox::sim
