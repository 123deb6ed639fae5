/*
 * Creates the Qt objects only when windows are wanted and a display is there. Whether qt_ is set
 * then decides which prompter is handed out and whether an event loop gets a driver and presenter.
 */
#include "app/burnbox/front_end.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/trace.h"
#include "gui/qt_loop_driver.h"
#include "gui/qt_presenter.h"
#include "gui/qt_prompter.h"

namespace burnbox::app {
namespace {

// A variable that is set but empty counts as not set.
bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// An X or Wayland display, or a Qt platform named outright (such as
// "offscreen" for tests and screenshots).
bool display_available() { return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"); }

}  // namespace

// The application comes first so that it is built before the other Qt objects and destroyed after
// them. QApplication keeps the reference to argc, so the caller's argc and argv must outlive it.
struct FrontEnd::Qt {
  Qt(int& argc, char** argv) : application(argc, argv) {}
  QApplication application;
  gui::QtLoopDriver driver;
  gui::QtPresenter presenter;
  gui::QtPrompter prompter;
};

bool FrontEnd::take_headless_option(int& argc, char** argv) {
  bool found = false;
  // Compacts argv in place behind the program name: "burnbox --headless -s a.bin" goes from argc 4
  // to 3.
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

FrontEnd::FrontEnd(int& argc, char** argv, bool headless_requested, bool switches_given) {
  if (headless_requested || switches_given) return;
  if (!display_available()) {
    std::fputs("burnbox: no display; running without windows (the log goes to standard error)\n", stderr);
    return;
  }
  qt_ = std::make_unique<Qt>(argc, argv);
  trace("front end: windows on the \"%s\" platform\n", QGuiApplication::platformName().toUtf8().constData());
}

// Defined here because unique_ptr needs the complete Qt type to delete it.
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
