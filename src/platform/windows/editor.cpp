#include "platform/editor.h"

#include <windows.h>

#include <string>

namespace burnbox::platform {

// The system editor, Notepad, waited for as the operator edits the file.
EditorOutcome open_in_editor(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) absolute = file;
  // One quoted argument: a file name cannot hold a quote on Windows.
  std::wstring command = L"notepad.exe \"" + absolute.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return {EditorOutcome::Kind::kFailed, "cannot start notepad.exe (error " + std::to_string(::GetLastError()) + ")"};
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hProcess);
  return {EditorOutcome::Kind::kClosed, {}};
}

}  // namespace burnbox::platform
