#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "single/command_line_info.h"
#include "ui/prompter.h"

// The application object: enforces a single running instance, chooses the
// single- or multi-camera window from the settings file, parses the
// command line and runs the chosen window until it closes.
namespace burnbox::single {

inline constexpr const char* kAnotherInstanceText = "There is already an instance of this application running.";

// A second instance that is refused ends with this code, so that a script
// never takes the refusal for a successful burn.
inline constexpr int kExitAnotherInstance = 1;

class App {
 public:
  struct Windows {
    // Runs the multi-Camera window; returns the process exit code.
    std::function<int()> run_multi;
    // Runs the single-camera window with the parsed switches; returns its
    // exit code.
    std::function<int(const CommandLineState&)> run_single;
  };

  App(std::vector<std::string> args, Windows windows, ui::Prompter& prompter);

  // The start-up sequence; returns the code the process ends with.
  int run();

 private:
  bool refuse_second_instance();

  std::vector<std::string> args_;
  Windows windows_;
  ui::Prompter& prompter_;
  // Held for the whole process, as the named mutex is.
  std::unique_ptr<platform::InstanceLock> instance_lock_;
};

}  // namespace burnbox::single
