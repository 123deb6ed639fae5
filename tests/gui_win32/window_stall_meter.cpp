/*
 * Measures the delay between posting a message to a hidden window and its dispatch. The probe
 * thread and the window thread take turns through waiting_: probe() sets it and posts, arrived()
 * records the delay and clears it. The results are written on the window thread, which is why
 * frame_stalls_ needs no lock.
 */
#include "gui_win32/window_stall_meter.h"

#include <cstdio>

namespace burnbox::gui::win32::testing {
namespace {

constexpr int64_t kFrameUs = 16'000;
constexpr UINT kProbeMessage = WM_APP + 0x3A1;
constexpr wchar_t kClassName[] = L"BurnboxWindowStallMeter";

int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WindowStallMeter::WindowStallMeter() : started_us_(now_us()) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &WindowStallMeter::window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassW(&window_class);  // fails harmlessly once the class exists
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
  // Set before the thread starts, so a probe finds its meter. Messages sent during creation go to
  // DefWindowProcW and do not need it.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  thread_ = std::thread([this] { probe(); });
}

// The thread is joined first because it posts to the window. The pointer is cleared before the
// window goes, so no message can reach a dying meter.
WindowStallMeter::~WindowStallMeter() {
  stop_ = true;
  thread_.join();
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void WindowStallMeter::restart() {
  // Removes the queued probe, whose wait would otherwise count the gap between windows as a stall.
  // waiting_ is cleared afterwards so that the thread posts again.
  MSG message;
  while (PeekMessageW(&message, window_, kProbeMessage, kProbeMessage, PM_REMOVE)) {
  }
  waiting_ = false;
  longest_us_ = 0;
  started_us_ = now_us();
  frame_stalls_.clear();
}

LRESULT CALLBACK WindowStallMeter::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kProbeMessage) {
    if (auto* meter = reinterpret_cast<WindowStallMeter*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) meter->arrived();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void WindowStallMeter::arrived() {
  const int64_t now = now_us();
  // A probe posted at 1,000,000 us and dispatched at 1,020,000 waited 20,000, which is over a
  // frame; with a start at 500,000 it is listed as "20.0 ms at 0.52 s".
  const int64_t waited = now - posted_us_.load();
  // Only the window thread writes the longest stall.
  if (waited > longest_us_.load()) {
    longest_us_ = waited;
    longest_ended_us_ = now;
  }
  if (waited >= kFrameUs) {
    char stall[48];
    std::snprintf(stall, sizeof stall, "%.1f ms at %.2f s", static_cast<double>(waited) / 1000.0,
                  static_cast<double>(now - started_us_) / 1e6);
    frame_stalls_.emplace_back(stall);
  }
  waiting_ = false;
}

// One message at a time: a stall is timed once, by the message it held up.
void WindowStallMeter::probe() {
  while (!stop_) {
    if (!waiting_) {
      // Time and flag are set before posting, since the window may dispatch the message at once.
      // Setting the flag afterwards could undo arrived()'s clearing and stop the probing for good.
      posted_us_ = now_us();
      waiting_ = true;
      // No message is on its way after a failed post, so the turn is taken back and the next round
      // tries again.
      if (!PostMessageW(window_, kProbeMessage, 0, 0)) waiting_ = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace burnbox::gui::win32::testing
