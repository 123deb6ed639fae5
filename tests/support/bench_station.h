#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/device_port.h"
#include "support/test_env.h"

namespace burnbox::testing {

// A test's station: its program folder with the settings file and images,
// and a bench with cameras on hub1.
class BenchStationTest : public EnvTest {
 protected:
  // burnbox-sim's verbs on this test's bench; fails the test when one refuses.
  void sim(std::vector<std::string> args);
  void plug(int port, const std::string& family = "k");
  void settings(const std::string& text);
  // The demo's sample image in the program folder.
  std::filesystem::path sample_image(const std::string& name, const std::string& serial = "SN0001");
  // The bench's device port (a new bench when there is none yet).
  std::unique_ptr<device::DevicePort> open_port();
};

}  // namespace burnbox::testing
