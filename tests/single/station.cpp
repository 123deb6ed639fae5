#include "single/station.h"

#include "camera/camera_list.h"
#include "camera/count_cameras.h"
#include "sim/bench_port.h"
#include "support/bench_verb.h"

namespace burnbox::single::testing {

void Station::sim(std::vector<std::string> args) {
  std::string output;
  ASSERT_EQ(burnbox::testing::run_bench_verb(env.bench(), std::move(args), &output), 0) << output;
}

void Station::plug(int port, const std::string& family) {
  if (!std::filesystem::exists(env.bench() / "bench.txt")) sim({"new"});
  sim({"plug", "--port", std::to_string(port), "--family", family});
}

void Station::settings(const std::string& text) { env.write_file("home/setting.ini", text); }

std::filesystem::path Station::sample_image(const std::string& name, const std::string& serial) {
  const std::filesystem::path out = env.home() / name;
  const std::string command = (burnbox::testing::source_dir() / "data/demo/make-sample-image.sh").string() + " '" +
                              out.string() + "' 1B40 C123 0102 'Burnbox Test' 'Test Camera' '" + serial + "'";
  std::string output;
  EXPECT_EQ(burnbox::testing::run_command(command, &output), 0) << output;
  return out;
}

std::unique_ptr<device::DevicePort> Station::open_port() {
  if (!std::filesystem::exists(env.bench() / "bench.txt")) sim({"new"});
  std::string error;
  std::unique_ptr<device::DevicePort> port = sim::open_bench(env.bench(), error);
  EXPECT_NE(port, nullptr) << error;
  return port;
}

int Station::run(const CommandLineState& state) {
  return run_until(state, [](SingleWindowSession&) { return false; });
}

int Station::run_until(const CommandLineState& state, const std::function<bool(SingleWindowSession&)>& until) {
  std::unique_ptr<device::DevicePort> port = open_port();
  if (!port) return -1;
  SingleWindowSession session(*port, state, prompter, [this](const std::string& text) { log_ += text; });
  constexpr uint64_t kWatchTimer = 0xFFFF0001;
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
  std::unique_ptr<device::DevicePort> port = open_port();
  camera::CameraList list(*port);
  uint32_t count = 0;
  camera::count_cameras(list, count);
  std::vector<std::string> ids;
  for (const camera::CameraListEntry& entry : list.entries()) ids.push_back(entry.identity.device_id);
  return ids;
}

}  // namespace burnbox::single::testing
