#pragma once

#include <atomic>
#include <string>

#include "multi/port_memory.h"
#include "multi/port_state.h"
#include "ui/window.h"

// The "Port Setting" dialog: shows which hub port belongs to which row and
// guides the operator through port learning, which the multi-camera window
// itself does as cameras arrive.
namespace burnbox::multi {

namespace identify_hub_ids {
inline constexpr int kMessage = 1007;
inline constexpr int kPortList = 1041;
inline constexpr int kClear = 1042;
}  // namespace identify_hub_ids

class PortSettingDialog : public ui::Controller {
 public:
  PortSettingDialog(PortMemory& memory, std::atomic<int>& mode) : memory_(memory), mode_(mode) {}

  // The number of cameras attached when the dialog opens.
  int camera_count = 0;

  void on_init(ui::Window& window) override;
  void on_command(ui::Window& window, int control_id) override;
  void on_close(ui::Window& window) override;

  // Both do nothing while the dialog is not shown.
  void fill_port_list();
  void show_message(const std::string& text);

  // The dialog's window while it is shown, else null.
  ui::Window* shown() const { return window_; }

 private:
  void end(int result);

  PortMemory& memory_;
  std::atomic<int>& mode_;
  ui::Window* window_ = nullptr;
};

}  // namespace burnbox::multi
