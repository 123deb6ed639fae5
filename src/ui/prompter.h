#pragma once

#include <optional>
#include <string>

namespace burnbox::ui {

enum class MessageIcon { kNone, kError, kWarning, kInformation, kQuestion };
enum class MessageButtons { kOk, kYesNo, kOkCancel, kYesNoCancel };
enum class Answer { kOk, kCancel, kYes, kNo };

struct MessageBox {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::kNone;
  MessageButtons buttons = MessageButtons::kOk;
};

struct FileDialog {
  bool save = false;
  bool folder = false;  // choose a folder instead of a file
  std::string title;
  std::string filter;  // e.g. "Bin Files (*.bin)|*.bin|All Files (*.*)|*.*||"
  std::string initial_path;
};

// Message boxes and file dialogs: the questions a window asks its operator.
// The front end shows them; headless, they are printed and answered from the
// terminal, or with No/Cancel when there is none.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual Answer message_box(const MessageBox& box) = 0;
  // nullopt when the operator cancels.
  virtual std::optional<std::string> file_dialog(const FileDialog& dialog) = 0;
};

// Headless: prints every box to stderr; asks on the terminal when stdin is
// one, else answers No (Cancel for OK/Cancel boxes, Ok for plain boxes).
class HeadlessPrompter : public Prompter {
 public:
  Answer message_box(const MessageBox& box) override;
  std::optional<std::string> file_dialog(const FileDialog& dialog) override;
};

}  // namespace burnbox::ui
