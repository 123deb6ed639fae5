#pragma once

#include <objidl.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/windows/directshow_capture_filter.h"

namespace burnbox::device::windows_backend {

// One device of DirectShow's video input category: its "DevicePath" and
// "FriendlyName" properties (UTF-8; empty when the device has none) and
// the moniker that binds it.
struct VideoInputEntry {
  std::string device_path;
  std::string friendly_name;
  Microsoft::WRL::ComPtr<IMoniker> moniker;
};

// The category in the system's enumeration order, through the system device
// enumerator. kFail with `out` empty when it cannot be enumerated or is
// empty. The caller's thread must be in a COM apartment.
[[nodiscard]] Status enumerate_video_inputs(std::vector<VideoInputEntry>& out);

// Binds an entry's moniker to its capture filter; null when it does not bind
// (the camera left, or its driver refuses).
std::shared_ptr<DirectShowCaptureFilter> bind_capture_filter(const VideoInputEntry& entry);

}  // namespace burnbox::device::windows_backend
