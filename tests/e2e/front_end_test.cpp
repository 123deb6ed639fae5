#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "camera/camera_list.h"
#include "camera/count_cameras.h"
#include "e2e/station.h"
#include "platform/port_memory_store.h"
#include "sim/bench_port.h"
#include "ui/window.h"

// What burnbox shows: windows on a display without switches, nothing with
// switches, with --headless or without a display.
namespace burnbox::e2e {
namespace {

// A station with one camera and its image, and the platform the window
// would be drawn on (none: no display).
class FrontEnd : public Station {
 protected:
  FrontEnd() {
    ::setenv("BURNBOX_TRACE", "1", 1);
    plug(1, "k");
    sample_image("cam.bin");
    settings("[SETTING]\nBIN=cam.bin\n");
  }
  ~FrontEnd() override {
    ::unsetenv("BURNBOX_TRACE");
    ::unsetenv("QT_QPA_PLATFORM");
  }

  // Starts the window, waits for it to select the camera, closes it as
  // SIGTERM does and returns what it printed.
  std::string run_window(const std::vector<std::string>& args) {
    std::unique_ptr<Process> window = start_burnbox(args);
    EXPECT_TRUE(wait_for_window(*window)) << window->output();
    EXPECT_TRUE(wait_for_output(*window, "USB Driver Connected")) << window->output();
    window->signal(SIGTERM);
    // Closed before any job: the code of a window that only listed cameras.
    EXPECT_EQ(window->wait(120), 5566 & 0xFF) << window->output();
    return window->output();
  }
};

constexpr const char* kNoDisplay = "burnbox: no display; running without windows";
constexpr const char* kWindows = "front end: windows on the \"offscreen\" platform";

TEST_F(FrontEnd, OnADisplayTheWindowIsDrawn) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string output = run_window({});
  EXPECT_TRUE(contains(output, kWindows)) << output;
  EXPECT_FALSE(contains(output, kNoDisplay)) << output;
}

TEST_F(FrontEnd, HeadlessOptionKeepsTheWindowOffTheDisplay) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string output = run_window({"--headless"});
  EXPECT_FALSE(contains(output, kWindows)) << output;
  EXPECT_FALSE(contains(output, kNoDisplay)) << output;
}

TEST_F(FrontEnd, WithoutADisplayItSaysSoAndRunsHeadless) {
  const std::string output = run_window({});
  EXPECT_TRUE(contains(output, kNoDisplay)) << output;
  EXPECT_FALSE(contains(output, "front end: windows")) << output;
}

TEST_F(FrontEnd, MultipleModeDrawsTheMultiCameraWindow) {
  settings("[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=1\n");
  // The camera's port is remembered: the window's scan binds it without
  // asking.
  {
    std::string error;
    std::unique_ptr<device::DevicePort> port = sim::open_bench(env.bench(), error);
    ASSERT_NE(port, nullptr) << error;
    camera::CameraList list(*port);
    uint32_t found = 0;
    // The count is checked below.
    (void)camera::count_cameras(list, found);
    ASSERT_EQ(found, 1u);
    const camera::CameraIdentity identity = list.entries()[0].identity;
    ASSERT_TRUE(platform::PortMemoryStore().save(
        std::vector<platform::RememberedPort>{{identity.hub_id, static_cast<uint32_t>(identity.port)}}));
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::unique_ptr<Process> window = start_burnbox({});
  EXPECT_TRUE(wait_for_output(*window, kWindows)) << window->output();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  window->signal(SIGTERM);
  // Closed with nothing failed: the code a script takes for success.
  EXPECT_EQ(window->wait(120), 0) << window->output();
  EXPECT_FALSE(contains(window->output(), "waits for cameras and its operator")) << window->output();
}

TEST_F(FrontEnd, SwitchesRunUnattendedWithoutWindows) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string output;
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 0) << output;
  EXPECT_FALSE(contains(output, "front end: windows")) << output;
}

}  // namespace
}  // namespace burnbox::e2e
