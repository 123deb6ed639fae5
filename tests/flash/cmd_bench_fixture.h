#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_list.h"
#include "device/device_port.h"
#include "flash/channel_link.h"
#include "flash/engine_state.h"
#include "support/test_env.h"

namespace burnbox::flash::testing {

// A bench of the test's own with cameras plugged by the burnbox-sim verbs,
// opened the way the tool opens cameras, each driven through its channel.
class FlashBench : public burnbox::testing::EnvTest {
 protected:
  ~FlashBench() override;

  // Runs a burnbox-sim verb on the test's bench ("plug", "--port", "1", ...).
  int sim(std::vector<std::string> args, std::string* output = nullptr);
  // Makes the bench and plugs one camera per entry on ports 1, 2, ...
  void plug_all(const std::vector<std::vector<std::string>>& cameras);
  // Opens the bench and every camera on it (request 'e'); false when any
  // camera fails to open.
  bool open();
  void close();

  XuLink& link(uint32_t port) { return *cameras_.at(port).link; }
  EngineState& state(uint32_t port) { return cameras_.at(port).state; }
  // The whole flash of the camera on `port`, as the bench holds it.
  std::vector<uint8_t> flash_content(uint32_t port);

 private:
  struct OpenCamera {
    std::unique_ptr<camera::Camera> cam;
    std::unique_ptr<ChannelLink> link;
    EngineState state;
  };
  std::unique_ptr<device::DevicePort> port_;
  std::unique_ptr<camera::CameraList> list_;
  std::map<uint32_t, OpenCamera> cameras_;
};

}  // namespace burnbox::flash::testing
