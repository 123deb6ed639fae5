#include "app/burnbox/multi_once_command.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "history/record_json.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_burner.h"
#include "platform/port_memory_store.h"
#include "ui/event_loop.h"
#include "ui/window.h"

namespace burnbox::app {
namespace {

using multi::MultiWindow;
using multi::PortJob;

constexpr uint32_t kWatchTimer = 9101;
constexpr uint32_t kWatchMs = 100;
constexpr int kPass = 0;
constexpr int kFail = 1;

std::string shown_value(const std::string& value) { return value.empty() ? "-" : "\"" + value + "\""; }

std::string hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

std::string port_json(int row, const PortJob& job, bool passed, bool back) {
  nlohmann::ordered_json object = {{"type", "port"},
                                   {"port", row + 1},
                                   {"state", job.state.load()},
                                   {"result", passed ? "pass" : "fail"},
                                   {"returned", back},
                                   {"image", job.image_file},
                                   {"vid", history::id_text(job.new_vid)},
                                   {"pid", history::id_text(job.new_pid)},
                                   {"serial", job.serial},
                                   {"manufacturer", job.manufacturer},
                                   {"product", job.product}};
  return history::json_line(object);
}

// The window's own controller, pressing "Burn-Mutiple" once the scan has
// made ports ready, and ending the window with the batch's verdict.
class MultiOnce final : public ui::Controller {
 public:
  MultiOnce(MultiWindow& dlg, std::FILE* out, std::FILE* log, bool json)
      : dlg_(dlg), out_(out), log_(log), json_(json) {}

  void on_init(ui::Window& window) override {
    dlg_.on_init(window);
    if (dlg_.port_memory().learned_count() == 0) {
      std::fputs("burnbox: no hub port is remembered yet; run burnbox --learn-ports first\n",
                 json_ && log_ != nullptr ? log_ : out_);
      window.end_dialog(kFail);
      return;
    }
    window.set_timer(kWatchTimer, kWatchMs);
  }
  void on_command(ui::Window& window, int control_id) override { dlg_.on_command(window, control_id); }
  void on_timer(ui::Window& window, uint32_t timer_id) override {
    if (timer_id == kWatchTimer) {
      watch(window);
    } else {
      dlg_.on_timer(window, timer_id);
    }
  }
  void on_close(ui::Window& window) override {
    dlg_.stop_workers();
    print_log();
    window.end_dialog(kFail);
  }

 private:
  bool ready_to_burn(ui::Window& window) const {
    if (dlg_.mode() != multi::kModeReady || !window.enabled(multi::ids::kBurn)) return false;
    if (window.timer_running(multi::ids::kScanTimer)) return false;
    for (int row = 0; row < multi::kPortCount; ++row) {
      if (dlg_.job(row).state.load() == multi::kPortReady) return true;
    }
    return false;
  }

  void watch(ui::Window& window) {
    if (!started_ && !dlg_.cameras_on_unknown_ports().empty()) {
      // Burning the others would leave that camera unprogrammed unnoticed.
      window.kill_timer(kWatchTimer);
      print_log();
      for (const std::string& where : dlg_.cameras_on_unknown_ports()) {
        std::fprintf(out_,
                     "burnbox: the camera on %s is on a port that was never learned; learn it with "
                     "burnbox --learn-ports, or unplug it\n",
                     where.c_str());
      }
      std::fflush(out_);
      window.end_dialog(kFail);
      return;
    }
    if (!started_) {
      if (!ready_to_burn(window)) return;
      started_ = true;
      dlg_.on_command(window, multi::ids::kBurn);
      if (!dlg_.burning()) finish(window, false);  // the image could not be opened
      return;
    }
    if (dlg_.burning() || dlg_.mode() != multi::kModeFinished) return;
    finish(window, true);
  }

  void finish(ui::Window& window, bool burned) {
    window.kill_timer(kWatchTimer);
    print_log();
    int taking_part = 0;
    bool all_passed = burned;
    for (int row = 0; burned && row < multi::kPortCount; ++row) {
      if (!dlg_.taking_part(row)) continue;
      ++taking_part;
      const PortJob& job = dlg_.job(row);
      const int state = job.state.load();
      // A camera that never came back ends in 38 when neither preview nor
      // verify looked at it; a station must not count that as a pass.
      const bool back = job.returned.load();
      const bool passed = state == multi::kPortPassed && back;
      all_passed = all_passed && passed;
      if (json_) {
        std::fputs(port_json(row, job, passed, back).c_str(), out_);
        continue;
      }
      std::fprintf(out_,
                   "port %02d: state %d %s%s, image %s, VID/PID %s/%s, iSerialNumber %s, iManufacturer %s, "
                   "iProduct %s\n",
                   row + 1, state, passed ? "pass" : "fail", back ? "" : " (camera not back on its port)",
                   shown_value(job.image_file).c_str(), hex4(job.new_vid).c_str(), hex4(job.new_pid).c_str(),
                   shown_value(job.serial).c_str(), shown_value(job.manufacturer).c_str(),
                   shown_value(job.product).c_str());
    }
    if (taking_part == 0) all_passed = false;
    std::fflush(out_);
    window.end_dialog(all_passed ? kPass : kFail);
  }

  void print_log() {
    if (log_ == nullptr) return;
    std::string text;
    for (char c : dlg_.log_text()) {
      if (c != '\r') text += c;
    }
    std::fputs(text.c_str(), log_);
    std::fflush(log_);
  }

  MultiWindow& dlg_;
  std::FILE* out_;
  std::FILE* log_;
  bool json_;
  bool started_ = false;
};

}  // namespace

int run_multi_once_command(device::DevicePort& port, ui::Prompter& prompter, const AttachCloser& attach, std::FILE* out,
                           std::FILE* log, bool json) {
  return run_station_window(port, prompter, attach,
                            [&](MultiWindow& dialog) { return MultiOnce(dialog, out, log, json); });
}

}  // namespace burnbox::app
