#include "usb/usb_station.h"

#include <stdlib.h>

namespace burnbox::e2e {
namespace {

namespace fs = std::filesystem;
using burnbox::testing::bin_dir;

// The bus's own work (sysfs changes, uevents, the preload's round trips)
// takes real time that no scale shortens; at the usual test scale a camera's
// re-enumeration would outlast the tool's scaled search for it.
constexpr const char* kUsbTimeScale = "0.01";

}  // namespace

void UsbStation::SetUp() {
  Station::SetUp();
  ::setenv("BURNBOX_TIME_SCALE", kUsbTimeScale, 1);
}

std::vector<std::string> UsbStation::usb_args(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {
      "usb", env.bench().string(), "--log", (env.root() / "usb.log").string(), "--", (bin_dir() / "burnbox").string()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

int UsbStation::usb_burnbox(const std::vector<std::string>& args, std::string* output) {
  if (!fs::exists(env.bench() / "bench.txt")) sim("new");
  return run_to_end(bin_dir() / "burnbox-sim", usb_args(args), output, env.home());
}

std::unique_ptr<Process> UsbStation::start_usb_burnbox(const std::vector<std::string>& args) {
  if (!fs::exists(env.bench() / "bench.txt")) sim("new");
  return std::make_unique<Process>(bin_dir() / "burnbox-sim", usb_args(args),
                                   env.root() / ("usb-" + std::to_string(++started_) + ".out"), env.home());
}

std::string UsbStation::bus_log() const {
  if (!fs::exists(env.root() / "usb.log")) return {};
  return burnbox::testing::TestEnv::read_file(env.root() / "usb.log");
}

}  // namespace burnbox::e2e
