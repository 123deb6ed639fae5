#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/burnbox/history_command.h"

// The command line of burnbox: the options of the tool itself ("--home DIR",
// "--home=DIR", "--list", ...) apart from the switches of the unattended
// window ("-s FILE", "-silent", ...), which it passes on untouched.
namespace burnbox::app {

// A camera chosen by its hub and port ("hub1:2", "1-1:3").
struct PortChoice {
  std::string hub;
  int port = 0;
};

struct ToolOptions {
  bool help = false;
  bool version = false;
  bool list = false;
  bool json = false;
  bool history = false;
  HistoryOptions history_options;
  bool multi_once = false;
  bool line_init = false;    // --line-init
  bool line_import = false;  // --line-import
  bool learn_ports = false;
  std::optional<int> port_count;  // --learn-ports N
  std::optional<std::filesystem::path> inspect;
  std::optional<std::filesystem::path> bench;
  std::optional<std::filesystem::path> home;
  // The repair commands, on the camera of -HWID or --port.
  std::optional<std::filesystem::path> dump_file;
  bool erase = false;
  std::optional<std::filesystem::path> verify_file;
  std::optional<PortChoice> port;
  std::vector<std::string> switches;  // everything that is not an option of the tool itself

  bool repair() const { return dump_file || erase || verify_file; }
};

struct ParsedCommandLine {
  ToolOptions options;
  std::string error;  // what is wrong, naming the option; empty when the line is usable
};

// Reads argv (BURNBOX_BENCH gives the bench unless --bench does).
ParsedCommandLine parse_command_line(int argc, char** argv);

}  // namespace burnbox::app
