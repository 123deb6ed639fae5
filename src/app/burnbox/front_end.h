#pragma once

#include <memory>

#include "ui/event_loop.h"
#include "ui/prompter.h"

namespace burnbox::app {

// What burnbox shows its operator: Qt windows on the display when it runs
// without command-line switches, or nothing (headless: the log on standard
// error, questions on the terminal) with switches, with --headless, or when
// there is no display, which it then says on standard error.
class FrontEnd {
 public:
  // Takes "--headless" out of the arguments; the other options and switches
  // are left for the command line's own parsing.
  static bool take_headless_option(int& argc, char** argv);

  // `switches_given`: the command line has switches (the window then stays
  // hidden, as in command-line mode).
  FrontEnd(int& argc, char** argv, bool headless_requested, bool switches_given);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  bool windows() const { return qt_ != nullptr; }
  ui::Prompter& prompter();
  // Draws the windows that run on `loop` (nothing headless).
  void attach(ui::EventLoop& loop);

 private:
  struct Qt;
  std::unique_ptr<Qt> qt_;
  ui::HeadlessPrompter headless_prompter_;
};

}  // namespace burnbox::app
