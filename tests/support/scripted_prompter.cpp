/*
 * Records each request before answering; with an empty queue, an OK-only box gets kOk whatever
 * default_answer says, and a file dialog counts as cancelled.
 */
#include "support/scripted_prompter.h"

namespace burnbox::ui {

Answer ScriptedPrompter::message_box(const MessageBox& box) {
  boxes.push_back(box);
  if (answers.empty()) return box.buttons == MessageButtons::kOk ? Answer::kOk : default_answer;
  Answer answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

std::optional<std::string> ScriptedPrompter::file_dialog(const FileDialog& dialog) {
  dialogs.push_back(dialog);
  if (choices.empty()) return std::nullopt;
  std::optional<std::string> choice = choices.front();
  choices.erase(choices.begin());
  return choice;
}

}  // namespace burnbox::ui
