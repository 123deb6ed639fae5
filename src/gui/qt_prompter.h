#pragma once

#include "ui/prompter.h"

class QString;

namespace burnbox::gui {

// Message boxes and file dialogs as Qt shows them, over the active window,
// with the captions, icons, buttons, titles, filters and initial names the
// controllers give.
class QtPrompter : public ui::Prompter {
 public:
  ui::Answer message_box(const ui::MessageBox& box) override;
  std::optional<std::string> file_dialog(const ui::FileDialog& dialog) override;
};

// "BIN Files|*.bin||" (pairs of name and patterns) as Qt's name filter list
// "BIN Files (*.bin)"; entries are separated by ";;".
QString qt_name_filters(const std::string& filter);

}  // namespace burnbox::gui
