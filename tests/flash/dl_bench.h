#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_list.h"
#include "device/device_port.h"
#include "support/test_env.h"

namespace burnbox::flash::testing {

// A bench of the test's own for the download, dump and erase procedures:
// cameras plugged with the burnbox-sim verbs, the bench opened as the tool
// opens it, cameras opened by their port, and what a camera enumerates as
// after it restarted.
class DownloadBench : public burnbox::testing::EnvTest {
 protected:
  ~DownloadBench() override;

  // Runs a burnbox-sim verb on the test's bench ("plug", "--port", "1", ...).
  int sim(std::vector<std::string> args, std::string* output = nullptr);
  // Plugs a camera into `port` (making the bench first); --image takes the
  // bytes of `image` when it is not empty.
  void plug(uint32_t port, std::vector<std::string> args, const std::vector<uint8_t>& image = {});
  // Replaces the faults of the camera on `port` (burnbox-sim fault options).
  void fault(uint32_t port, std::vector<std::string> args);

  void open_bench();
  void close_bench();
  camera::CameraList& list() { return *list_; }
  device::DevicePort& port() { return *port_; }

  // Opens the camera on `port` as `family`; null when it does not open.
  std::unique_ptr<camera::Camera> open_camera(uint32_t port, char family = 'e');

  // The whole flash of the camera on `port`, as the bench holds it.
  std::vector<uint8_t> flash(uint32_t port);

  // Waits (bounded, so that a camera that never comes back fails the test
  // instead of hanging it) until the camera on `port` enumerates and `wanted`
  // holds for it; returns its entry, or nothing.
  std::optional<camera::CameraListEntry> wait_for(uint32_t port,
                                                  const std::function<bool(const camera::CameraListEntry&)>& wanted);
  // The camera on `port` runs an image with these ids.
  std::optional<camera::CameraListEntry> wait_for_ids(uint32_t port, uint16_t vid, uint16_t pid);
  // The strings the camera on `port` reports now (manufacturer, product,
  // serial).
  std::vector<std::string> strings(uint32_t port);

 private:
  std::unique_ptr<device::DevicePort> port_;
  std::unique_ptr<camera::CameraList> list_;
  bool made_ = false;
};

// Image bytes with a pattern that differs from block to block, so that a
// block written at the wrong place shows in a compare.
std::vector<uint8_t> pattern(size_t length, uint8_t seed);

}  // namespace burnbox::flash::testing
