#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/device_port.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_burner.h"
#include "support/remembered_ports.h"
#include "support/scripted_prompter.h"
#include "support/stepping_burner.h"
#include "support/test_env.h"
#include "ui/event_loop.h"
#include "ui/window.h"

namespace burnbox::multi::testing {

using burnbox::testing::SteppingBurner;

using burnbox::testing::remember_ports_in_order;

// A multi-camera station on a bench of the test's own: cameras on hub1's
// ports, remembered in port order, the window running headless on the real
// flash layer.
class BenchStation : public burnbox::testing::EnvTest {
 protected:
  ~BenchStation() override;

  // burnbox-sim VERB BENCH ARGS...; its output.
  std::string sim(const std::string& verb, const std::vector<std::string>& args = {});
  void plug(int port, const std::string& family, const std::vector<std::string>& more = {});
  // Remembers the plugged ports in port order, as port learning would.
  void remember_ports();
  void settings(const std::string& text);
  // The sample image with these ids in the program folder.
  void sample_image(const std::string& name, const std::string& pid = "C123");
  void serial_rule(const std::string& value);

  // Opens the window and scans, as the scan timer would.
  void open();
  // Presses "Burn-Mutiple" and runs the window until the sequence has ended;
  // `watch` is called between the window's events meanwhile.
  void burn(const std::function<void()>& watch = {});
  // Runs the window (its timers reach it) from `start` until `done` holds.
  void run(const std::function<void()>& start, const std::function<bool()>& done);

  // Unplugs the camera on `port` and brings the open bench up to date at
  // once (its watcher would do so a moment later).
  bool unplug_now(int port);
  // The camera's whole flash as the bench holds it.
  std::vector<uint8_t> flash(int port);
  // burnbox-sim show's line for hub1's port.
  std::string shown(int port);
  // That line once it holds `part`, or the last line read when it still did
  // not after a generous wait: the open bench publishes a camera's restart
  // from its watcher thread, which a loaded machine may run late.
  std::string shown_once(int port, const std::string& part);
  std::string cell(int row, int col) const { return window.cell(ids::kPortList, row, col); }

  std::unique_ptr<device::DevicePort> bench_port;
  SteppingBurner burner;
  ui::EventLoop loop;
  ui::ScriptedPrompter prompter;
  ui::Window window{loop, prompter};
  std::unique_ptr<MultiWindow> dlg;
  bool initialised_ = false;
};

}  // namespace burnbox::multi::testing
