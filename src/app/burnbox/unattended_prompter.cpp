/*
 * Prints a prompt, flushes it so that a log shows it at once, and returns without reading input.
 */
#include "app/burnbox/unattended_prompter.h"

namespace burnbox::app {

ui::Answer UnattendedPrompter::message_box(const ui::MessageBox& box) {
  const bool question = box.buttons == ui::MessageButtons::kYesNo || box.buttons == ui::MessageButtons::kYesNoCancel;
  std::fprintf(out_, "*** %s: %s%s\n", box.caption.c_str(), box.text.c_str(),
               question ? " (answered No: unattended)" : "");
  std::fflush(out_);
  // A plain notice is acknowledged; a box with a cancel choice but no No gets Cancel, so an
  // unattended run does not consent to anything.
  switch (box.buttons) {
    case ui::MessageButtons::kOk:
      return ui::Answer::kOk;
    case ui::MessageButtons::kOkCancel:
      return ui::Answer::kCancel;
    default:
      return ui::Answer::kNo;
  }
}

std::optional<std::string> UnattendedPrompter::file_dialog(const ui::FileDialog& dialog) {
  std::fprintf(out_, "*** %s: no file chosen (unattended)\n", dialog.title.c_str());
  std::fflush(out_);
  return std::nullopt;
}

}  // namespace burnbox::app
