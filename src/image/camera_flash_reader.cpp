#include "image/camera_flash_reader.h"

#include "flash/read_range.h"
#include "flash/register32.h"
#include "flash/window_route.h"
#include "flash/xu_link.h"

namespace burnbox::image {

FamilyCode CameraFlashReader::family() const { return link_.family(); }

Status CameraFlashReader::read_flash(uint32_t address, std::span<uint8_t> out) {
  const uint32_t end = address + static_cast<uint32_t>(out.size());
  return to_code(flash::read_range_at(link_, out, flash_type_, address, end));
}

Status CameraFlashReader::read_window(uint32_t address, std::span<uint8_t> out) {
  if (out.size() > flash::kWindowSize) return kFail;
  return flash::read_window(link_, address, static_cast<uint32_t>(out.size()), out.data());
}

Status CameraFlashReader::read_register(uint16_t address, uint8_t& value) {
  return link_.read_register(address, value);
}

Status CameraFlashReader::read_register32(uint32_t address, std::array<uint8_t, 4>& value) {
  // The namespace prefix is needed, because the plain name would find this member function
  // instead.
  return flash::read_register32(link_, address, value);
}

}  // namespace burnbox::image
