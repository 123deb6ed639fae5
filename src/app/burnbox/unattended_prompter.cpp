#include "app/burnbox/unattended_prompter.h"

namespace burnbox::app {

ui::Answer UnattendedPrompter::message_box(const ui::MessageBox& box) {
  const bool question = box.buttons == ui::MessageButtons::YesNo || box.buttons == ui::MessageButtons::YesNoCancel;
  std::fprintf(out_, "*** %s: %s%s\n", box.caption.c_str(), box.text.c_str(),
               question ? " (answered No: unattended)" : "");
  std::fflush(out_);
  switch (box.buttons) {
    case ui::MessageButtons::Ok:
      return ui::Answer::Ok;
    case ui::MessageButtons::OkCancel:
      return ui::Answer::Cancel;
    default:
      return ui::Answer::No;
  }
}

std::optional<std::string> UnattendedPrompter::file_dialog(const ui::FileDialog& dialog) {
  std::fprintf(out_, "*** %s: no file chosen (unattended)\n", dialog.title.c_str());
  std::fflush(out_);
  return std::nullopt;
}

}  // namespace burnbox::app
