/*
 * Prepares the simulated bench and the program folder that a test's session will use. plug and
 * open_port create the bench when bench.txt is absent, so whichever comes first does it and later
 * calls keep the cameras already there.
 */
#include "support/bench_station.h"

#include <gtest/gtest.h>

#include "sim/bench_port.h"
#include "support/bench_verb.h"

namespace burnbox::testing {

// ASSERT_EQ leaves only this function, so the caller goes on after a refused verb.
void BenchStationTest::sim(std::vector<std::string> args) {
  std::string output;
  ASSERT_EQ(run_bench_verb(env.bench(), std::move(args), &output), 0) << output;
}

void BenchStationTest::plug(int port, const std::string& family) {
  if (!std::filesystem::exists(env.bench() / "bench.txt")) sim({"new"});
  sim({"plug", "--port", std::to_string(port), "--family", family});
}

void BenchStationTest::settings(const std::string& text) { env.write_file("home/setting.ini", text); }

std::filesystem::path BenchStationTest::sample_image(const std::string& name, const std::string& serial) {
  const std::filesystem::path out = env.home() / name;
  // The output path and the serial reach the shell in single quotes, so neither may contain one.
  const std::string command = (source_dir() / "data/demo/make-sample-image.sh").string() + " '" + out.string() +
                              "' 1B40 C123 0102 'Burnbox Test' 'Test Camera' '" + serial + "'";
  std::string output;
  EXPECT_EQ(run_command(command, &output), 0) << output;
  return out;
}

std::unique_ptr<device::DevicePort> BenchStationTest::open_port() {
  if (!std::filesystem::exists(env.bench() / "bench.txt")) sim({"new"});
  std::string error;
  std::unique_ptr<device::DevicePort> port = sim::open_bench(env.bench(), error);
  EXPECT_NE(port, nullptr) << error;
  return port;
}

}  // namespace burnbox::testing
