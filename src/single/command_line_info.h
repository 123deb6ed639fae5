#pragma once

#include <map>
#include <string>
#include <vector>

// The switches of the unattended command line: every argument starting with
// '-' (or '/', see parse_command_line) is a flag, and the argument after a
// flag is its value.
namespace burnbox::single {

class CommandLineSwitches {
 public:
  // One argument: `flag` says it was a flag (its '-' or '/' already removed).
  void take_argument(const std::string& param, bool flag, bool last);

  bool has_option(const std::string& name) const;
  bool has_option(const std::string& name, std::string& value) const;

  // Every flag seen with its value ("TRUE" for a flag without one); names
  // are compared exactly.
  std::map<std::string, std::string> options;
  // The last flag still waiting for its value; empty when none.
  std::string last_option;
};

// The switch names the tool knows. On Linux an argument starting with '/' is
// an absolute path, so '/' introduces a switch only when one of these names
// follows; '-' always introduces one.
bool is_switch_name(const std::string& name);

// Runs take_argument over the arguments (without the program name).
CommandLineSwitches parse_command_line(const std::vector<std::string>& args);

// What the switches tell the single-camera window before it opens.
struct CommandLineState {
  bool command_line_mode = false;
  bool silent_mode = false;
  bool dump_mode = false;
  bool message_boxes = false;
  bool power_message_boxes = false;
  bool hardware_id_given = false;
  std::string hardware_id_filter;
  std::string image_argument;
};

// Looks the switches up in the order of the switch table.
CommandLineState switches_from(const CommandLineSwitches& info);

// The switch "sa": a second instance may run.
bool allows_second_instance(const CommandLineSwitches& info);

}  // namespace burnbox::single
