#include "app/burnbox/front_end.h"

#include <cstdio>
#include <cstring>

namespace burnbox::app {

// The Windows build has no windows yet: it always runs headless.
struct FrontEnd::Qt {};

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
  std::fputs("burnbox: this build has no windows; running without them (the log goes to standard error)\n", stderr);
}

FrontEnd::~FrontEnd() = default;

ui::Prompter& FrontEnd::prompter() { return headless_prompter_; }

void FrontEnd::attach(ui::EventLoop& /*loop*/) {}

}  // namespace burnbox::app
