#pragma once

#include <string_view>

// Tests on a video input device's path (\\?\usb#vid_XXXX&pid_YYYY&mi_00#...).
namespace burnbox::camera {

// Only the first interface of a composite USB device carries the camera
// function the tool programs; later interfaces are skipped.
bool is_first_interface_path(std::string_view device_path);

// A USB device's path names the bus right after the "\\?\" prefix; virtual
// cameras have other prefixes.
bool is_usb_path(std::string_view device_path);

}  // namespace burnbox::camera
