#include "gui/win32/win32_prompter.h"

#include <commdlg.h>
#include <shlobj.h>

#include <filesystem>
#include <vector>

#include "gui/win32/wide_text.h"

namespace burnbox::gui::win32 {
namespace {

UINT icon_flags(ui::MessageIcon icon) {
  switch (icon) {
    case ui::MessageIcon::kError:
      return MB_ICONERROR;
    case ui::MessageIcon::kWarning:
      return MB_ICONWARNING;
    case ui::MessageIcon::kInformation:
      return MB_ICONINFORMATION;
    case ui::MessageIcon::kQuestion:
      return MB_ICONQUESTION;
    case ui::MessageIcon::kNone:
      break;
  }
  return 0;
}

UINT button_flags(ui::MessageButtons buttons) {
  switch (buttons) {
    case ui::MessageButtons::kYesNo:
      return MB_YESNO;
    case ui::MessageButtons::kOkCancel:
      return MB_OKCANCEL;
    case ui::MessageButtons::kYesNoCancel:
      return MB_YESNOCANCEL;
    case ui::MessageButtons::kOk:
      break;
  }
  return MB_OK;
}

ui::Answer answer_of(int button) {
  switch (button) {
    case IDYES:
      return ui::Answer::kYes;
    case IDNO:
      return ui::Answer::kNo;
    case IDCANCEL:
      return ui::Answer::kCancel;
    default:
      return ui::Answer::kOk;
  }
}

// The longest path the dialogs hand back (long paths included).
constexpr size_t kPathChars = 32768;

}  // namespace

std::wstring file_dialog_filter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::wstring out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    out += widen(parts[i]);
    out += L'\0';
    out += widen(parts[i + 1]);
    out += L'\0';
  }
  if (out.empty()) return out;
  out += L'\0';
  return out;
}

ui::Answer Win32Prompter::message_box(const ui::MessageBox& box) {
  const std::wstring text = with_crlf(box.text);
  const std::wstring caption = widen(box.caption);
  return answer_of(MessageBoxW(owner_ ? owner_() : nullptr, text.c_str(), caption.c_str(),
                               icon_flags(box.icon) | button_flags(box.buttons) | MB_SETFOREGROUND));
}

std::optional<std::string> Win32Prompter::file_dialog(const ui::FileDialog& request) {
  if (request.folder) return choose_folder(request);
  const std::filesystem::path initial(widen(request.initial_path));
  std::vector<wchar_t> file(kPathChars, L'\0');
  // A pattern such as "*.bin" is the filter's business, not a name.
  const std::wstring name = initial.filename().wstring();
  if (!name.empty() && name.find(L'*') == std::wstring::npos && name.size() < file.size()) {
    std::copy(name.begin(), name.end(), file.begin());
  }
  const std::wstring folder = initial.has_parent_path() ? initial.parent_path().wstring() : std::wstring();
  const std::wstring filter = file_dialog_filter(request.filter);
  const std::wstring title = widen(request.title);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_ ? owner_() : nullptr;
  dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  // The current folder is where a dump is written: the dialog leaves it.
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  dialog.Flags |= request.save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
  const BOOL chosen = request.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  if (!chosen) return std::nullopt;
  return narrow(file.data());
}

std::optional<std::string> Win32Prompter::choose_folder(const ui::FileDialog& request) {
  const std::wstring title = widen(request.title);
  BROWSEINFOW browse{};
  browse.hwndOwner = owner_ ? owner_() : nullptr;
  browse.lpszTitle = title.empty() ? nullptr : title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // The folder dialog needs COM on the window's thread, for as long as it shows.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (com) CoUninitialize();
  if (chosen == nullptr) return std::nullopt;
  std::vector<wchar_t> path(kPathChars, L'\0');
  const BOOL named = SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
  CoTaskMemFree(chosen);
  if (!named) return std::nullopt;
  return narrow(path.data());
}

}  // namespace burnbox::gui::win32
