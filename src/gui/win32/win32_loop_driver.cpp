#include "gui/win32/win32_loop_driver.h"

#include <algorithm>
#include <chrono>

namespace burnbox::gui::win32 {
namespace {

// A wait never blocks longer than this, so that a closed dialog or a quit
// is seen soon.
constexpr std::chrono::milliseconds kLongestWait{100};

}  // namespace

Win32LoopDriver::Win32LoopDriver() : wake_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

Win32LoopDriver::~Win32LoopDriver() { CloseHandle(wake_event_); }

void Win32LoopDriver::wait(clock::Duration max_wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::min<clock::Duration>(max_wait, kLongestWait));
  if (ms.count() > 0) {
    // MWMO_INPUTAVAILABLE: messages already in the queue end the wait too.
    MsgWaitForMultipleObjectsEx(1, &wake_event_, static_cast<DWORD>(ms.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  dispatch_waiting();
}

void Win32LoopDriver::dispatch_waiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (filter_ && filter_(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32LoopDriver::wake() { SetEvent(wake_event_); }

}  // namespace burnbox::gui::win32
