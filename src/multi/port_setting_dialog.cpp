/*
 * Shows the eight rows of the port memory and turns Clear, OK and Cancel into changes of shared
 * state or an end of the dialog. `on_init` must run first, since it sets the window pointer that
 * the other methods test; `end` nulls it, after which a second end does nothing. Memory and mode
 * are references to outside objects, so Clear acts at once and Cancel does not undo it.
 */
#include "multi/port_setting_dialog.h"

#include "base/text.h"

namespace burnbox::multi {
namespace ids = identify_hub_ids;

void PortSettingDialog::on_init(ui::Window& window) {
  window_ = &window;
  window.set_title("Port Setting");
  window.set_columns(ids::kPortList, {"NO.", "Hub Name", "Port"});
  fill_port_list();
  if (camera_count > 1) {
    show_message("Please remove all cameras!");
  } else if (camera_count == 0) {
    show_message("Please use the same camera plug in!");
  } else {
    show_message("");
  }
}

void PortSettingDialog::fill_port_list() {
  if (window_ == nullptr) return;
  window_->clear_rows(ids::kPortList);
  bool marked = false;
  for (int i = 0; i < kPortCount; ++i) {
    const PortMemoryEntry& entry = memory_[i];
    if (entry.port_number == -1) {
      // The arrow marks only the first unlearned row, and only in learning mode: with rows 1 and 3
      // learned, row 2 shows "02 =>" and row 4 plain "04".
      bool mark = mode_ == kModeLearning && !marked;
      marked = marked || mark;
      window_->add_row(ids::kPortList, {format(mark ? "%02d =>" : "%02d", i + 1), "", ""});
    } else {
      window_->add_row(ids::kPortList, {format("%02d", i + 1), entry.hub_name, std::to_string(entry.port_number)});
    }
  }
}

void PortSettingDialog::show_message(const std::string& text) {
  if (window_ != nullptr) window_->set_text(ids::kMessage, text);
}

void PortSettingDialog::on_command(ui::Window&, int control_id) {
  if (control_id == ids::kClear) {
    memory_.clear();
    mode_ = kModeLearning;
    fill_port_list();
  } else if (control_id == ui::IDOK) {
    end(ui::IDOK);
  } else if (control_id == ui::IDCANCEL) {
    end(ui::IDCANCEL);
  }
}

void PortSettingDialog::on_close(ui::Window&) { end(ui::IDCANCEL); }

void PortSettingDialog::end(int result) {
  if (window_ == nullptr) return;
  window_->end_dialog(result);
  window_ = nullptr;
}

}  // namespace burnbox::multi
