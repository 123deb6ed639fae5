#include "app/burnbox/front_end.h"

#include <cstdio>
#include <cstring>

#include "base/trace.h"
#include "gui/win32/win32_loop_driver.h"
#include "gui/win32/win32_presenter.h"
#include "gui/win32/win32_prompter.h"
#include "gui/win32/windows_api.h"

namespace burnbox::app {
namespace {

// Whether this session can show windows: a hidden window can be made (a
// session without a desktop, such as wine without a display, cannot).
bool desktop_available() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

}  // namespace

// The header names the window toolkit's state after the Linux build's Qt;
// here it is the Win32 front end: native dialogs on the thread's message loop.
struct FrontEnd::Qt {
  Qt() : prompter([this] { return presenter.owner_window(); }) {
    driver.set_filter([this](MSG& message) { return presenter.pre_translate(message); });
  }
  gui::win32::Win32LoopDriver driver;
  gui::win32::Win32Presenter presenter;
  gui::win32::Win32Prompter prompter;
};

bool FrontEnd::take_headless_option(int& argc, char** argv) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return found;
}

FrontEnd::FrontEnd(int& /*argc*/, char** /*argv*/, bool headless_requested, bool switches_given) {
  if (headless_requested || switches_given) return;
  if (!desktop_available()) {
    std::fputs("burnbox: no desktop to show windows on; running without them (the log goes to standard error)\n",
               stderr);
    return;
  }
  qt_ = std::make_unique<Qt>();
  trace("front end: native windows\n");
}

FrontEnd::~FrontEnd() = default;

ui::Prompter& FrontEnd::prompter() {
  if (qt_) return qt_->prompter;
  return headless_prompter_;
}

void FrontEnd::attach(ui::EventLoop& loop) {
  if (!qt_) return;
  loop.set_driver(&qt_->driver);
  loop.set_presenter(&qt_->presenter);
}

}  // namespace burnbox::app
