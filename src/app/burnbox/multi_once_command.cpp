#include "app/burnbox/multi_once_command.h"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/clock.h"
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
// How long a batch waits, with some cameras there but not the set the
// settings ask for, for the count to change (a camera plugged, or one that
// left coming back) before it fails naming the empty ports; every change
// starts the wait again. Protocol time, like the window's own waits.
constexpr uint32_t kPartialSetWaitMs = 60000;

// What a port's state number means, for the lines that follow a batch.
const char* state_name(int state) {
  switch (state) {
    case multi::kPortEmpty:
      return "no camera";
    case multi::kPortReady:
      return "ready";
    case multi::kPortOpenFailed:
      return "camera cannot be opened";
    case multi::kPortDownloading:
      return "downloading";
    case multi::kPortWriting:
      return "writing";
    case multi::kPortChecking:
      return "checking";
    case multi::kPortComplete:
      return "download complete";
    case multi::kPortPrepared:
    case multi::kPortPreparing:
      return "preparing";
    case multi::kPortError:
      return "error";
    case multi::kPortPreview:
    case multi::kPortPreviewRequested:
    case multi::kPortPreviewRetry:
      return "preview";
    case multi::kPortPreviewFailed:
      return "preview failed";
    case multi::kPortPreviewFinished:
      return "preview finished";
    case multi::kPortVerifying:
      return "verifying";
    case multi::kPortVerifyDiffers:
      return "verify: flash differs";
    case multi::kPortVerifyEqual:
      return "verify: flash equal";
    case multi::kPortPassed:
      return "passed";
    case multi::kPortFailed:
      return "failed";
    default:
      return "waiting";
  }
}

std::string shown_value(const std::string& value) { return value.empty() ? "-" : "\"" + value + "\""; }

std::string hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

// What the port's camera got, as its burn record keeps it.
std::string port_json(int row, const PortJob& job, bool passed, bool back) {
  const history::CameraIds& got = job.record.record().after;
  nlohmann::ordered_json object = {{"type", "port"},
                                   {"port", row + 1},
                                   {"state", job.state.load()},
                                   {"result", passed ? "pass" : "fail"},
                                   {"returned", back},
                                   {"image", job.image_file},
                                   {"vid", history::id_text(got.vid)},
                                   {"pid", history::id_text(got.pid)},
                                   {"serial", got.serial},
                                   {"manufacturer", got.manufacturer},
                                   {"product", got.product}};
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
    if (dlg_.busy_with_cameras()) return false;
    if (window.timer_running(multi::ids::kScanTimer)) return false;
    for (int row = 0; row < multi::kPortCount; ++row) {
      if (dlg_.job(row).state.load() == multi::kPortReady) return true;
    }
    return false;
  }

  void watch(ui::Window& window) {
    print_log();
    print_port_changes();
    if (!started_) {
      wait_or_start(window);
      return;
    }
    if (dlg_.burning() || dlg_.mode() != multi::kModeFinished) return;
    finish(window, true);
  }

  void wait_or_start(ui::Window& window) {
    if (!dlg_.cameras_on_unknown_ports().empty()) {
      // A camera caught leaving or coming back during the scan may show no
      // port yet: one more scan tells it from a port never learned.
      if (!rescanned_) {
        rescanned_ = true;
        dlg_.on_command(window, multi::ids::kRescan);
        return;
      }
      refuse_unknown_ports(window);
      return;
    }
    if (ready_to_burn(window)) {
      started_ = true;
      dlg_.on_command(window, multi::ids::kBurn);
      if (!dlg_.burning()) finish(window, false);  // the image could not be opened
      return;
    }
    follow_the_wait(window);
  }

  // The window waits for cameras: said once per count, and a partial set
  // that stays partial ends the batch.
  void follow_the_wait(ui::Window& window) {
    const int present = dlg_.expected_count();
    if (window.timer_running(multi::ids::kScanTimer) || dlg_.busy_with_cameras()) {
      waiting_since_ = clock::now();  // a scan is due or running: nothing waits yet
      return;
    }
    if (present != waited_count_) {
      waited_count_ = present;
      waiting_since_ = clock::now();
      std::fprintf(log_or_out(),
                   "burnbox: waiting for cameras on the learned ports (%d there, %d ports learned); Ctrl+C (SIGINT) or "
                   "SIGTERM stops the batch\n",
                   present, learned_wanted());
      std::fflush(log_or_out());
      return;
    }
    if (present == 0) return;
    if (clock::protocol_ms_since(waiting_since_) < kPartialSetWaitMs) return;
    window.kill_timer(kWatchTimer);
    print_log();
    std::fprintf(
        out_,
        "burnbox: the batch did not start: %d camera(s) on %d learned ports and no change for %u s, no camera on %s\n",
        present, learned_wanted(), kPartialSetWaitMs / 1000, empty_ports().c_str());
    std::fflush(out_);
    window.end_dialog(kFail);
  }

  void refuse_unknown_ports(ui::Window& window) {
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
  }

  int learned_wanted() const { return dlg_.port_memory().learned_count(); }

  // The learned ports without a camera, as "port 02 (hub H port P)".
  std::string empty_ports() const {
    std::string text;
    for (int row = 0; row < dlg_.port_memory().learned_count() && row < multi::kPortCount; ++row) {
      if (dlg_.job(row).state.load() != multi::kPortEmpty) continue;
      const multi::PortMemoryEntry& entry = dlg_.port_memory()[row];
      char line[64];
      std::snprintf(line, sizeof line, "port %02d (hub ", row + 1);
      text += (text.empty() ? "" : ", ") + std::string(line) + entry.hub_name + " port " +
              std::to_string(entry.port_number) + ")";
    }
    return text.empty() ? "no port (the ports changed)" : text;
  }

  // One line per port whose state changed since the last look.
  void print_port_changes() {
    for (int row = 0; row < multi::kPortCount; ++row) {
      const PortJob& job = dlg_.job(row);
      const int state = job.state.load();
      auto& seen = seen_states_[static_cast<size_t>(row)];
      if (state == seen) continue;
      seen = state;
      if (state == multi::kPortEmpty && !dlg_.taking_part(row)) continue;
      // State 38 alone is no pass: the camera must have come back too.
      const char* name =
          state == multi::kPortPassed && !job.returned.load() ? "camera not back on its port" : state_name(state);
      std::fprintf(log_or_out(), "port %02d: %s (state %d, %d%%)\n", row + 1, name, state,
                   static_cast<int>(job.progress.load()));
    }
    std::fflush(log_or_out());
  }

  std::FILE* log_or_out() const { return log_ != nullptr ? log_ : out_; }

  void finish(ui::Window& window, bool burned) {
    window.kill_timer(kWatchTimer);
    print_log();
    print_port_changes();
    int taking_part = 0;
    bool all_passed = burned;
    for (int row = 0; row < multi::kPortCount; ++row) {
      // A batch that never started fails every port that was to take part.
      const bool counted = burned ? dlg_.taking_part(row) : dlg_.job(row).state.load() != multi::kPortEmpty;
      if (!counted) continue;
      ++taking_part;
      const PortJob& job = dlg_.job(row);
      const history::CameraIds& got = job.record.record().after;
      const int state = job.state.load();
      // A camera that never came back ends in 38 when neither preview nor
      // verify looked at it; a station must not count that as a pass.
      const bool back = job.returned.load();
      const bool passed = burned && state == multi::kPortPassed && back;
      all_passed = all_passed && passed;
      if (json_) {
        std::fputs(port_json(row, job, passed, back).c_str(), out_);
        continue;
      }
      std::fprintf(out_,
                   "port %02d: state %d %s%s%s%s, image %s, VID/PID %s/%s, iSerialNumber %s, iManufacturer %s, "
                   "iProduct %s\n",
                   row + 1, state, passed ? "pass" : "fail", burned ? "" : " (not burned)",
                   dlg_.camera_silent(row) ? " (camera does not answer)" : "",
                   !burned || back || dlg_.camera_silent(row) ? "" : " (camera not back on its port)",
                   shown_value(job.image_file).c_str(), hex4(got.vid).c_str(), hex4(got.pid).c_str(),
                   shown_value(got.serial).c_str(), shown_value(got.manufacturer).c_str(),
                   shown_value(got.product).c_str());
    }
    if (taking_part == 0) all_passed = false;
    std::fflush(out_);
    window.end_dialog(all_passed ? kPass : kFail);
  }

  // The window's log as it grows; the burn starts it afresh.
  void print_log() {
    if (log_ == nullptr) return;
    const std::string text = dlg_.log_text();
    const bool continues = text.compare(0, log_shown_.size(), log_shown_) == 0;
    std::string fresh;
    for (char c : continues ? text.substr(log_shown_.size()) : text) {
      if (c != '\r') fresh += c;
    }
    log_shown_ = text;
    if (fresh.empty()) return;
    std::fputs(fresh.c_str(), log_);
    std::fflush(log_);
  }

  MultiWindow& dlg_;
  std::FILE* out_;
  std::FILE* log_;
  bool json_;
  bool started_ = false;
  bool rescanned_ = false;
  int waited_count_ = -1;
  clock::TimePoint waiting_since_{};
  std::string log_shown_;
  std::array<int, multi::kPortCount> seen_states_{};
};

}  // namespace

int run_multi_once_command(device::DevicePort& port, ui::Prompter& prompter, const AttachCloser& attach, std::FILE* out,
                           std::FILE* log, bool json) {
  return run_station_window(port, prompter, attach,
                            [&](MultiWindow& dialog) { return MultiOnce(dialog, out, log, json); });
}

}  // namespace burnbox::app
