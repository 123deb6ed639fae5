#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/prompter.h"

namespace burnbox::ui {

// Records every box and answers from a queue (default answer when the queue
// is empty), so that a test plays the operator.
class ScriptedPrompter : public Prompter {
 public:
  Answer message_box(const MessageBox& box) override;
  std::optional<std::string> file_dialog(const FileDialog& dialog) override;

  std::vector<MessageBox> boxes;
  std::vector<FileDialog> dialogs;
  std::vector<Answer> answers;                      // taken from the front
  std::vector<std::optional<std::string>> choices;  // file dialog results, from the front
  Answer default_answer = Answer::kNo;
};

}  // namespace burnbox::ui
