#pragma once

#include <string>

namespace burnbox::device {

// One entry of the video input device category, as the system lists it:
// "DevicePath" in the Windows form (\\?\usb#vid_XXXX&pid_YYYY&mi_00#...)
// and "FriendlyName"; computed from a video function (windows_device_view.h).
struct VideoInputDevice {
  std::string device_path;
  std::string friendly_name;
};

}  // namespace burnbox::device
