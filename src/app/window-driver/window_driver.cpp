// Drives a running burnbox.exe window from another process, as a program on
// a production line does: it finds the window by its caption and sends it
// the window messages such a program sends (texts, clicks, the WM_APP
// questions). The end-to-end checks of the native windows use it. Each step
// waits for its condition (up to 60 s); the first that does not hold ends
// the run with exit code 1 and says why.
//
// Usage: burnbox-window-driver STEP...
//   --window CAPTION     wait for a shown top-level window whose caption starts with CAPTION
//   --text ID TEXT       wait until control ID shows TEXT
//   --contains ID TEXT   wait until control ID's text contains TEXT
//   --rows ID N          wait until list box ID has N rows
//   --cell ID ROW COLUMN TEXT
//                        wait until the cell of list view ID shows TEXT
//   --print-cell ID ROW COLUMN
//                        print the cell's text on a line of its own
//   --enabled ID         wait until control ID is enabled
//   --click ID           wait until button ID is enabled, then click it
//   --ask MESSAGE VALUE  send MESSAGE (0x8003 or decimal) and expect VALUE back
//   --close              close the window as its close button does
// windows.h first: commctrl.h needs its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr std::chrono::seconds kLongestWait{60};

std::wstring widen(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
  out.resize(static_cast<size_t>(length > 0 ? length - 1 : 0));
  return out;
}

std::string narrow(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), length, nullptr, nullptr);
  out.resize(static_cast<size_t>(length > 0 ? length - 1 : 0));
  return out;
}

// The text of a window of another process, whole however long (a log box's
// too); WM_GETTEXT is carried across.
std::wstring text_of(HWND hwnd) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length);
  std::wstring buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, 10000,
                      &copied);
  buffer.resize(std::min<size_t>(copied, length));
  return buffer;
}

// The text of a list view's cell in another process. A list view's messages
// are not carried across processes: the item and its text buffer are made
// in the window's process and read back from there.
std::wstring cell_of(HWND list, int row, int column) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(list, &process_id);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id);
  if (process == nullptr) return L"";
  constexpr int kLength = 1024;
  const SIZE_T size = sizeof(LVITEMW) + kLength * sizeof(wchar_t);
  auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  std::wstring text;
  if (remote != nullptr) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
    item.cchTextMax = kLength;
    std::wstring buffer(kLength, L'\0');
    DWORD_PTR copied = 0;
    if (WriteProcessMemory(process, remote, &item, sizeof item, nullptr) &&
        SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 10000, &copied) &&
        ReadProcessMemory(process, remote + sizeof(LVITEMW), buffer.data(), kLength * sizeof(wchar_t), nullptr)) {
      buffer.back() = L'\0';
      text = buffer.c_str();
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return text;
}

bool wait_for(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kLongestWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

struct Search {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK match_window(HWND hwnd, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  wchar_t caption[512] = {};
  GetWindowTextW(hwnd, caption, 512);
  if (IsWindowVisible(hwnd) && std::wstring(caption).rfind(search->caption, 0) == 0) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "burnbox-window-driver: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  HWND window = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    auto value = [&](int n) -> const char* { return i + n < argc ? argv[i + n] : ""; };
    if (step == "--window") {
      Search search{widen(value(1))};
      if (!wait_for([&] {
            EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
          }))
        return fail(std::string("no window \"") + value(1) + "\"");
      window = search.found;
      i += 1;
      continue;
    }
    if (window == nullptr) return fail("no window: give --window first");
    if (step == "--text") {
      HWND control = GetDlgItem(window, std::atoi(value(1)));
      const std::wstring wanted = widen(value(2));
      if (!wait_for([&] { return text_of(control) == wanted; }))
        return fail(std::string("control ") + value(1) + " shows \"" + narrow(text_of(control)) + "\", not \"" +
                    value(2) + "\"");
      i += 2;
    } else if (step == "--contains") {
      HWND control = GetDlgItem(window, std::atoi(value(1)));
      const std::wstring wanted = widen(value(2));
      if (!wait_for([&] { return text_of(control).find(wanted) != std::wstring::npos; }))
        return fail(std::string("control ") + value(1) + " has no \"" + value(2) + "\" in \"" +
                    narrow(text_of(control)) + "\"");
      i += 2;
    } else if (step == "--rows") {
      HWND control = GetDlgItem(window, std::atoi(value(1)));
      const long wanted = std::atol(value(2));
      if (!wait_for([&] { return SendMessageW(control, LB_GETCOUNT, 0, 0) == wanted; }))
        return fail(std::string("list ") + value(1) + " has not " + value(2) + " rows");
      i += 2;
    } else if (step == "--cell") {
      HWND control = GetDlgItem(window, std::atoi(value(1)));
      const int row = std::atoi(value(2));
      const int column = std::atoi(value(3));
      const std::wstring wanted = widen(value(4));
      if (!wait_for([&] { return cell_of(control, row, column) == wanted; }))
        return fail(std::string("list ") + value(1) + " row " + value(2) + " column " + value(3) + " shows \"" +
                    narrow(cell_of(control, row, column)) + "\", not \"" + value(4) + "\"");
      i += 4;
    } else if (step == "--print-cell") {
      HWND control = GetDlgItem(window, std::atoi(value(1)));
      std::printf("%s\n", narrow(cell_of(control, std::atoi(value(2)), std::atoi(value(3)))).c_str());
      std::fflush(stdout);
      i += 3;
    } else if (step == "--enabled") {
      HWND control = GetDlgItem(window, std::atoi(value(1)));
      if (!wait_for([&] { return control != nullptr && IsWindowEnabled(control); }))
        return fail(std::string("control ") + value(1) + " stays disabled");
      i += 1;
    } else if (step == "--click") {
      HWND control = GetDlgItem(window, std::atoi(value(1)));
      if (!wait_for([&] { return control != nullptr && IsWindowEnabled(control); }))
        return fail(std::string("button ") + value(1) + " stays disabled");
      PostMessageW(control, BM_CLICK, 0, 0);
      i += 1;
    } else if (step == "--ask") {
      const UINT message = static_cast<UINT>(std::strtoul(value(1), nullptr, 0));
      DWORD_PTR answer = 0;
      if (!SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer))
        return fail(std::string("no answer to ") + value(1));
      if (static_cast<long>(answer) != std::atol(value(2)))
        return fail(std::string(value(1)) + " answered " + std::to_string(answer) + ", not " + value(2));
      i += 2;
    } else if (step == "--close") {
      PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
      return fail("unknown step " + step);
    }
  }
  return 0;
}
