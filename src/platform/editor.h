#pragma once

#include <filesystem>
#include <string>

// Opens a text file (the settings file) for the operator in the user's editor:
// $VISUAL, else $EDITOR, waiting until it ends; else the desktop's opener
// xdg-open, which hands the file on and does not wait for the editor.
//
// The editor runs without a shell: the variable's words become the program and
// its first arguments, and the file's absolute path is one more argument, so a
// file name can never change what runs.
namespace burnbox::platform {

struct EditorOutcome {
  enum class Kind {
    kClosed,   // the editor ran and has ended
    kStarted,  // handed to xdg-open, which does not wait
    kFailed,   // nothing could be started; `error` says why
  };
  Kind kind = Kind::kFailed;
  std::string error;
};

EditorOutcome open_in_editor(const std::filesystem::path& file);

}  // namespace burnbox::platform
