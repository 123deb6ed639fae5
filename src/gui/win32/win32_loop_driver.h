#pragma once

#include <functional>

#include "gui/win32/windows_api.h"
#include "ui/event_loop.h"

namespace burnbox::gui::win32 {

// Drives the window port's event loop from the Win32 message queue: while a
// controller's loop has nothing due, the thread's window messages are
// dispatched (paints, clicks, keys, the dialogs' own navigation), and a task
// posted from a worker wakes the wait. Made and used on the UI thread.
class Win32LoopDriver : public ui::LoopDriver {
 public:
  // Called with each message before it is dispatched; true when it has
  // been handled (a dialog's keyboard navigation, a swallowed key).
  using Filter = std::function<bool(MSG& message)>;

  Win32LoopDriver();
  ~Win32LoopDriver() override;
  Win32LoopDriver(const Win32LoopDriver&) = delete;
  Win32LoopDriver& operator=(const Win32LoopDriver&) = delete;

  void wait(clock::Duration max_wait) override;
  void wake() override;

  void set_filter(Filter filter) { filter_ = std::move(filter); }
  // Dispatches the messages that wait now, without waiting for more.
  void dispatch_waiting();

 private:
  HANDLE wake_event_;
  Filter filter_;
};

}  // namespace burnbox::gui::win32
