#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/device_port.h"
#include "single/command_line_info.h"
#include "single/single_window_session.h"
#include "support/bench_station.h"
#include "support/scripted_prompter.h"

namespace burnbox::single::testing {

// A station for the single-camera window: a program folder with its settings
// file and images, and a bench with cameras on hub1.
class Station : public burnbox::testing::BenchStationTest {
 public:
  // The window's log box as it grew.
  std::string log() const { return log_; }

 protected:
  // Runs the window on the bench until it ends by itself; its exit code.
  int run(const CommandLineState& state);
  // Runs it until `until` holds (checked on the UI thread), then closes it
  // as the operator would.
  int run_until(const CommandLineState& state, const std::function<bool(SingleWindowSession&)>& until);

  std::string home_file(const std::string& name) const;
  // The device ids of the bench's cameras in list order.
  std::vector<std::string> device_ids();
  bool home_has(const std::string& name) const { return std::filesystem::exists(env.home() / name); }

  ui::ScriptedPrompter prompter;

 private:
  std::string log_;
};

}  // namespace burnbox::single::testing
