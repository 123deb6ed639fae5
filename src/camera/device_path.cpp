/*
 * Classifies device paths by their text alone.
 */
#include "camera/device_path.h"

namespace burnbox::camera {

bool is_first_interface_path(std::string_view device_path) {
  return device_path.find("&mi_00#") != std::string_view::npos;
}

bool is_usb_path(std::string_view device_path) {
  // Seven is the four-character prefix plus the three letters compared below.
  if (device_path.size() < 7) return false;
  std::string_view bus = device_path.substr(4, 3);
  return bus == "usb" || bus == "USB";
}

}  // namespace burnbox::camera
