#include "app/burnbox/close_on_signal.h"

#include <windows.h>

#include <atomic>

namespace burnbox::app {

namespace {

// The console calls its handlers on a thread of its own.
std::atomic<const std::function<void()>*> installed{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  const std::function<void()>* handler = installed.load();
  if (handler == nullptr) return FALSE;
  (*handler)();
  return TRUE;
}

}  // namespace

// Ctrl+C, Ctrl+Break and closing the console close the window as its
// operator would, instead of ending the process where it stands.
CloseOnSignal::CloseOnSignal(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  installed.store(&on_signal_);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

CloseOnSignal::~CloseOnSignal() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  installed.store(nullptr);
}

}  // namespace burnbox::app
