#pragma once

#include <cstdio>

#include "ui/prompter.h"

namespace burnbox::app {

// The prompter of a station command that a script runs: every box is
// printed, and a question is answered No at once, even at a terminal, so
// that no wait of the command depends on somebody typing.
class UnattendedPrompter : public ui::Prompter {
 public:
  explicit UnattendedPrompter(std::FILE* out) : out_(out) {}
  ui::Answer message_box(const ui::MessageBox& box) override;
  std::optional<std::string> file_dialog(const ui::FileDialog& dialog) override;

 private:
  std::FILE* out_;
};

}  // namespace burnbox::app
