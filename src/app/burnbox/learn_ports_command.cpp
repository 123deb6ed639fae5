/*
 * Runs port learning in the multi-camera window without its dialog, printing each step for the
 * operator. LearnPorts wraps the MultiWindow: it passes commands and timers through, starts the
 * learning in on_init, and watches the window's port messages until enough ports are learned. It
 * then saves the port memory and ends the window with the result code.
 */
#include "app/burnbox/learn_ports_command.h"

#include <memory>
#include <string>

#include "multi/multi_window.h"
#include "multi/port_burner.h"
#include "platform/port_memory_store.h"
#include "ui/event_loop.h"
#include "ui/window.h"

namespace burnbox::app {
namespace {

using multi::MultiWindow;

constexpr int kSaved = 0;
constexpr int kNotSaved = 1;
constexpr int kBadCount = 2;

// The window in port learning from its start; ends once `wanted` ports are
// learned and saved.
class LearnPorts final : public ui::Controller {
 public:
  // The count stays optional here because its default comes from the window's settings, which
  // on_init reads after the window's own on_init has run.
  LearnPorts(MultiWindow& dlg, std::optional<int> wanted, std::FILE* out) : dlg_(dlg), requested_(wanted), out_(out) {}

  void on_init(ui::Window& window) override {
    dlg_.on_init(window);
    wanted_ = requested_.value_or(dlg_.settings().batch.device_count);
    // Checks the settings' number as well as a given one, so a device count of 0 there ends the
    // run before learning starts.
    if (wanted_ < 1 || wanted_ > multi::kPortCount) {
      std::fprintf(out_, "burnbox: --learn-ports takes 1 to %d ports, not %d\n", multi::kPortCount, wanted_);
      window.end_dialog(kBadCount);
      return;
    }
    dlg_.start_port_learning();
    dlg_.port_message_observer = [this, &window](const std::string& text) { on_message(window, text); };
    std::fprintf(out_, "Plug one camera into each hub port in turn, from the port of row 01 to that of row %02d.\n",
                 wanted_);
    std::fflush(out_);
    // The opening message of the Port Setting dialog, once the window has
    // counted the cameras attached.
    dlg_.start_observer = [this] {
      // Exactly one attached camera needs no advice: 0 asks for a camera, 2 or more ask for their
      // removal, 1 prints nothing.
      const int attached = dlg_.expected_count();
      if (attached > 1) std::fputs("Please remove all cameras!\n", out_);
      if (attached == 0) std::fputs("Please use the same camera plug in!\n", out_);
      std::fflush(out_);
    };
  }
  void on_command(ui::Window& window, int control_id) override { dlg_.on_command(window, control_id); }
  void on_timer(ui::Window& window, uint32_t timer_id) override { dlg_.on_timer(window, timer_id); }
  // Ends the window itself instead of passing the close on, so ports learned so far are dropped
  // without a save.
  void on_close(ui::Window& window) override {
    std::fputs("Port learning ended before all ports were learned; nothing saved.\n", out_);
    window.end_dialog(kNotSaved);
  }

 private:
  void on_message(ui::Window& window, const std::string& text) {
    if (window.ended()) return;  // cameras still being looked at after the last port
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    // Compares the total instead of counting messages, so a message that adds no port does not
    // bring the end nearer. With 3 wanted, totals 1 and 2 return here and 3 goes on to the save.
    if (dlg_.port_memory().learned_count() < wanted_) return;
    if (!dlg_.save_port_memory()) {
      std::fputs("burnbox: the learned ports could not be saved\n", out_);
      window.end_dialog(kNotSaved);
      return;
    }
    std::fprintf(out_, "%d ports saved.\n", wanted_);
    std::fflush(out_);
    window.end_dialog(kSaved);
  }

  MultiWindow& dlg_;
  std::optional<int> requested_;
  std::FILE* out_;
  int wanted_ = 0;
};

}  // namespace

int run_learn_ports_command(device::DevicePort& port, ui::Prompter& prompter, std::optional<int> count,
                            const AttachCloser& attach, std::FILE* out) {
  // The controller is built inside the callback because it needs the MultiWindow that
  // run_station_window passes in.
  return run_station_window(port, prompter, attach,
                            [&](MultiWindow& dialog) { return LearnPorts(dialog, count, out); });
}

}  // namespace burnbox::app
