#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/camera_config.h"
#include "sim/sim_camera.h"
#include "sim/usb_identity.h"

namespace burnbox::sim::usb {

// The setup packet of a control request as it travels on the wire.
struct SetupPacket {
  uint8_t request_type = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;

  bool device_to_host() const { return (request_type & 0x80) != 0; }
  static SetupPacket parse(std::span<const uint8_t, 8> bytes);
};

// One interface of the camera's configuration, as sysfs lists it.
struct UsbInterface {
  uint8_t number = 0;
  uint8_t subclass = 0;  // 1 video control, 2 video streaming
};

// A bench camera as one instance of a USB device: its descriptors, and its
// control endpoint. Requests to the extension unit of the first video
// function are carried out by the bench camera itself (device time, faults,
// transfer log); the standard requests are answered from its identity.
// Once the camera has left the bus this instance fails every request, as
// a device that is gone does.
class UsbCameraDevice {
 public:
  UsbCameraDevice(std::shared_ptr<SimCamera> camera, uint64_t generation, const CameraConfig& config,
                  const UsbIdentity& identity);

  const UsbIdentity& identity() const { return identity_; }
  // The device descriptor followed by the configuration descriptor, as the
  // kernel keeps them.
  const std::vector<uint8_t>& descriptors() const { return descriptors_; }
  const std::vector<UsbInterface>& interfaces() const { return interfaces_; }
  // True when the class driver (uvcvideo) binds its interfaces: a camera
  // offering kernel streaming. A tunnel-only camera has no class driver.
  bool class_driver_binds() const { return config_.transport != Transport::kTunnel; }
  const CameraConfig& config() const { return config_; }

  // Runs one control request: `data` is what a host-to-device request sends
  // or the room for a device-to-host answer (setup.length bytes). Answers the
  // bytes transferred, or a negative errno as the host controller reports
  // the request's end: -EPIPE for a stall, -EPROTO for a device that stopped
  // answering.
  int control(const SetupPacket& setup, std::span<uint8_t> data);

 private:
  int standard(const SetupPacket& setup, std::span<uint8_t> data);
  int extension_unit(const SetupPacket& setup, std::span<uint8_t> data);

  std::shared_ptr<SimCamera> camera_;
  uint64_t generation_;
  CameraConfig config_;
  UsbIdentity identity_;
  std::vector<uint8_t> configuration_;
  std::vector<uint8_t> descriptors_;
  std::vector<UsbInterface> interfaces_;
};

// The errno with which the host controller ends a request that the camera
// answered with `status`: a device that stopped functioning leaves the
// transaction unanswered (a protocol error); any other refusal is a stall,
// the only way a USB function can refuse a request.
int urb_errno_of(Status status);

}  // namespace burnbox::sim::usb
