/*
 * Runs a whole window session on the bench within the calling test and collects its log, so that a
 * test can check the exit code, the log and the files left behind. The session borrows the port,
 * which is therefore created first and destroyed last.
 */
#include "single/station.h"

#include "camera/camera_list.h"
#include "camera/count_cameras.h"
#include "sim/bench_port.h"
#include "support/bench_verb.h"

namespace burnbox::single::testing {

int Station::run(const CommandLineState& state) {
  return run_until(state, [](SingleWindowSession&) { return false; });
}

int Station::run_until(const CommandLineState& state, const std::function<bool(SingleWindowSession&)>& until) {
  std::unique_ptr<device::DevicePort> port = open_port();
  if (!port) return -1;
  SingleWindowSession session(*port, state, prompter, [this](const std::string& text) { log_ += text; });
  constexpr uint64_t kWatchTimer = 0xFFFF0001;
  // The timer goes on after the condition holds, so `until` may be asked again while the session
  // closes and must cope with that.
  session.loop().set_timer(kWatchTimer, 20, [&] {
    if (until(session)) session.request_close();
  });
  const int code = session.run();
  session.loop().kill_timer(kWatchTimer);
  return code;
}

std::string Station::home_file(const std::string& name) const {
  return burnbox::testing::TestEnv::read_file(env.home() / name);
}

}  // namespace burnbox::single::testing

namespace burnbox::single::testing {

std::vector<std::string> Station::device_ids() {
  // Opens a port of its own, so the list is built afresh from the bench at each call.
  std::unique_ptr<device::DevicePort> port = open_port();
  camera::CameraList list(*port);
  uint32_t count = 0;
  // The cameras the tests open are checked where they open.
  (void)camera::count_cameras(list, count);
  std::vector<std::string> ids;
  for (const camera::CameraListEntry& entry : list.entries()) ids.push_back(entry.identity.device_id);
  return ids;
}

}  // namespace burnbox::single::testing
