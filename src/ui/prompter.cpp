/*
 * Answers a window's questions without a graphical front end: the text goes to stderr, and the
 * reply comes from stdin when that is a terminal. Without a terminal, on an empty line or at end
 * of input, the answer is the one from default_for(), or no path for a file dialog, so an
 * unattended run does not wait for input.
 */
#include "ui/prompter.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace burnbox::ui {
namespace {

const char* icon_word(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError:
      return "error";
    case MessageIcon::kWarning:
      return "warning";
    case MessageIcon::kInformation:
      return "information";
    case MessageIcon::kQuestion:
      return "question";
    case MessageIcon::kNone:
      break;
  }
  return "message";
}

Answer default_for(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      return Answer::kOk;
    case MessageButtons::kOkCancel:
      return Answer::kCancel;
    case MessageButtons::kYesNo:
    case MessageButtons::kYesNoCancel:
      return Answer::kNo;
  }
  return Answer::kNo;
}

bool interactive() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace

Answer HeadlessPrompter::message_box(const MessageBox& box) {
  std::fprintf(stderr, "[%s] %s: %s\n", icon_word(box.icon), box.caption.c_str(), box.text.c_str());
  if (box.buttons == MessageButtons::kOk || !interactive()) return default_for(box.buttons);
  bool yes_no = box.buttons != MessageButtons::kOkCancel;
  std::fprintf(stderr, yes_no ? "Yes or No? [y/N] " : "OK or Cancel? [o/C] ");
  std::string line;
  if (!std::getline(std::cin, line) || line.empty()) return default_for(box.buttons);
  // Setting bit 0x20 lowers an ASCII capital: 'Y' is 0x59 and becomes 0x79, 'y'. The first
  // character decides, and anything but the expected 'y' or 'o' counts as No or Cancel.
  char c = static_cast<char>(line[0] | 0x20);
  if (yes_no) return c == 'y' ? Answer::kYes : Answer::kNo;
  return c == 'o' ? Answer::kOk : Answer::kCancel;
}

std::optional<std::string> HeadlessPrompter::file_dialog(const FileDialog& dialog) {
  std::fprintf(stderr, "[file] %s\n", dialog.title.c_str());
  if (!interactive()) return std::nullopt;
  std::fprintf(stderr, "Path (empty to cancel): ");
  std::string line;
  if (!std::getline(std::cin, line) || line.empty()) return std::nullopt;
  return line;
}

}  // namespace burnbox::ui
