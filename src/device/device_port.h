#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/capture_filter.h"
#include "device/device_event.h"
#include "device/device_record.h"
#include "device/usb_hub.h"
#include "device/video_input_device.h"
#include "device/video_source.h"

namespace burnbox::device {

// The seam between the product and the machine's cameras: video device
// enumeration, capture filters with their extension-unit access, device
// records with parents, the USB hub tree, preview streams and hot-plug
// events. Implemented by the virtual bench (sim/) and by Linux (device/linux/).
// Every method may be called from any thread.
class DevicePort {
 public:
  virtual ~DevicePort() = default;

  // The video input category in enumeration order. kFail (with `out` empty)
  // when the category cannot be enumerated or holds no device.
  [[nodiscard]] virtual Status enumerate_video_inputs(std::vector<VideoInputDevice>& out) = 0;
  // Binds a listed device to its capture filter; null when it cannot be bound
  // (the device left, or no access).
  virtual std::shared_ptr<CaptureFilter> bind_capture_filter(const VideoInputDevice& device) = 0;

  // Present device nodes of a setup class, in the system's order.
  [[nodiscard]] virtual Status present_devices(SetupClass setup_class, std::vector<DeviceRecord>& out) = 0;
  // Instance id of a device node's parent; nullopt at the top of the tree.
  virtual std::optional<std::string> parent_instance_id(const std::string& instance_id) = 0;

  // Host controller `number` (0 to 9); null when it does not open.
  virtual std::unique_ptr<HostController> open_host_controller(int number) = 0;
  // A hub by the name a controller or a parent hub gave for it.
  virtual std::unique_ptr<Hub> open_hub(const std::string& name) = 0;

  // The preview stream of a listed device; null when it cannot be opened.
  virtual std::unique_ptr<VideoSource> open_video_source(const VideoInputDevice& device) = 0;

  // Arrival and removal events; an empty listener stops them.
  virtual void set_event_listener(DeviceEventListener listener) = 0;

  // True for real cameras: the process clock then runs unscaled and built-in
  // maker assets are refused.
  virtual bool uses_real_hardware() const = 0;
};

}  // namespace burnbox::device
