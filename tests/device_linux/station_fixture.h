#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/linux/linux_device_port.h"
#include "device_linux/fake_pipe.h"
#include "device_linux/sysfs_fixture.h"
#include "support/test_env.h"

namespace burnbox::testing {

inline const Guid kOtherUnitGuid = Guid::from_string("{0F3F95DC-2632-4C4E-92C9-A04782F43BC8}");

// A station's USB tree:
//   usb1 (4 ports)
//     port 1: hub 1-1 (4 ports)
//               port 2: camera 1-1.2, video nodes video0 (capture) and video1
//                       (metadata), units 3 (another maker's) and 4 (primary)
//     port 3: camera 1-3, video functions on interfaces 0 and 2, unit 6
//             (alternate)
//     port 4: a keyboard
//   usb2 (2 ports)
//     port 1: camera 2-1 held by no driver (no video node), unit 5 (primary),
//             without a product string
class StationTest : public EnvTest {
 protected:
  StationTest();

  device::linux_backend::Machine machine();
  std::unique_ptr<device::linux_backend::LinuxDevicePort> make_port() {
    return std::make_unique<device::linux_backend::LinuxDevicePort>(machine());
  }

  SysfsFixture sysfs{env.root()};
  FakePipeOpener opener;
  std::vector<std::string> notices;
};

// Device paths of the station's functions.
inline const std::string kCameraPath =
    "\\\\?\\usb#vid_1b3f&pid_2e02&mi_00#6&1-1.2&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
inline const std::string kDualFirstPath =
    "\\\\?\\usb#vid_1b3f&pid_2e10&mi_00#6&1-3&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
inline const std::string kDualSecondPath =
    "\\\\?\\usb#vid_1b3f&pid_2e10&mi_02#6&1-3&0&0002#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
inline const std::string kTunnelPath =
    "\\\\?\\usb#vid_1b3f&pid_0b30&mi_00#6&2-1&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";

}  // namespace burnbox::testing
