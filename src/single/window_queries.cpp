#include "single/power_check.h"
#include "single/single_window.h"

namespace burnbox::single {

// The power-source check a driving program asks for before an update. It
// runs only when the settings ask for it; its boxes show outside
// command-line mode, or in it with the switch w.
int SingleWindow::power_check() {
  if (settings_.burn.check_ac != 1) return kPowerOk;
  const PowerVerdict verdict = check_power_source(platform::get_system_power_status(power_supply_root_));
  if (!cmd_.command_line_mode || cmd_.power_message_boxes) {
    for (const std::string& text : verdict.texts) window_->message_box(text, "Error", ui::MessageIcon::kError);
  }
  return verdict.result;
}

}  // namespace burnbox::single
