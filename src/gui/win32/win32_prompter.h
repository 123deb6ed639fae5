#pragma once

#include <functional>
#include <string>

#include "gui/win32/windows_api.h"
#include "ui/prompter.h"

namespace burnbox::gui::win32 {

// Message boxes and the common file and folder dialogs, owned by the window
// the operator works in, with the captions, icons, buttons and filters the
// controllers give.
class Win32Prompter : public ui::Prompter {
 public:
  // `owner` gives the window a box belongs to (null for none).
  explicit Win32Prompter(std::function<HWND()> owner) : owner_(std::move(owner)) {}

  ui::Answer message_box(const ui::MessageBox& box) override;
  std::optional<std::string> file_dialog(const ui::FileDialog& dialog) override;

 private:
  std::optional<std::string> choose_folder(const ui::FileDialog& dialog);
  std::function<HWND()> owner_;
};

// A filter of the form "Bin Files (*.bin)|*.bin|All Files (*.*)|*.*||" as the
// file dialogs take it: pairs of texts, each ended by a NUL, and a NUL after
// the last pair.
std::wstring file_dialog_filter(const std::string& filter);

}  // namespace burnbox::gui::win32
