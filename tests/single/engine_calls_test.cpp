#include "single/engine_calls.h"

#include <gtest/gtest.h>

#include <array>

#include "camera/camera_list.h"
#include "definitions/definition_cipher.h"
#include "flash/download_job.h"
#include "single/window_camera.h"
#include "support/bench_station.h"

namespace burnbox::single::testing {
namespace {

using EngineCalls = burnbox::testing::BenchStationTest;

// A camera that is not open (never opened, or lost by a restart) must not
// pass a read or a write of the flash: the window would take bytes that were
// never read for the camera's flash, or a burn that never reached it for done.
TEST_F(EngineCalls, ReadAndWriteOfACameraThatIsNotOpenFail) {
  plug(1);
  std::unique_ptr<device::DevicePort> port = open_port();
  camera::CameraList list(*port);
  WindowCamera cam(list, definitions::kBuiltinDefinitionKey, {});
  ASSERT_FALSE(cam.opened());

  std::array<uint8_t, 256> bytes{};
  flash::DownloadReport report;
  EXPECT_NE(engine::read_range(cam, bytes, 137, 0, bytes.size()), kOk);
  EXPECT_NE(engine::write_range(cam, bytes, 137, 0, bytes.size(), report), kOk);

  ASSERT_EQ(cam.open(camera::kFamilyAny, 0), kOk);
  EXPECT_EQ(engine::read_range(cam, bytes, 137, 0, bytes.size()), kOk);
}

}  // namespace
}  // namespace burnbox::single::testing
