/*
 * Turns the argument list into a map of switches and values, and that map into the state the
 * window starts with. Arguments must be taken in their given order, because last_option ties a
 * value to the flag just before it; the later lookups no longer depend on that order.
 */
#include "single/command_line_info.h"

#include <array>
#include <string_view>

namespace burnbox::single {
namespace {

// Consulted only for arguments starting with '/'; a switch missing here still works with '-'.
constexpr std::array<std::string_view, 19> kSwitchNames = {
    "s",          "S",          "f",    "F",    "forcerestart", "Forcerestart", "silent", "Silent",
    "unattended", "Unattended", "HWID", "hwid", "Hwid",         "HwId",         "m",      "w",
    "W",          "dump",       "sa"};

// The first of `names` that is present, with its value.
bool first_option(const CommandLineSwitches& info, std::initializer_list<const char*> names, std::string& value) {
  // The order of names decides, not the command line: with "-f a.bin -s b.bin", "s" is found first
  // and b.bin wins.
  for (const char* name : names) {
    if (info.has_option(name, value)) return true;
  }
  return false;
}

bool any_option(const CommandLineSwitches& info, std::initializer_list<const char*> names) {
  std::string ignored;
  return first_option(info, names, ignored);
}

}  // namespace

void CommandLineSwitches::take_argument(const std::string& param, bool flag, bool /*last*/) {
  if (flag) {
    // Stands until a value follows, so a bare "-s" yields the image argument "TRUE"; repeating a
    // flag resets its value.
    options[param] = "TRUE";
    last_option = param;
  } else if (!last_option.empty()) {
    options[last_option] = param;
    // A flag takes one value: in "-s a.bin b.bin" the second path finds no waiting flag and is
    // dropped.
    last_option.clear();
  }
}

bool CommandLineSwitches::has_option(const std::string& name) const { return options.count(name) != 0; }

bool CommandLineSwitches::has_option(const std::string& name, std::string& value) const {
  auto it = options.find(name);
  if (it == options.end()) return false;
  value = it->second;
  return true;
}

bool is_switch_name(const std::string& name) {
  for (std::string_view known : kSwitchNames) {
    if (name == known) return true;
  }
  return false;
}

CommandLineSwitches parse_command_line(const std::vector<std::string>& args) {
  CommandLineSwitches info;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "/silent" is a flag, while "/home/a.bin" stays a value; a value starting with '-' is taken
    // as a flag.
    bool flag = !arg.empty() && (arg[0] == '-' || (arg[0] == '/' && is_switch_name(arg.substr(1))));
    info.take_argument(flag ? arg.substr(1) : arg, flag, i + 1 == args.size());
  }
  return info;
}

CommandLineState switches_from(const CommandLineSwitches& info) {
  CommandLineState state;
  std::string value;
  if (first_option(info, {"s", "S", "f", "F"}, value)) {
    state.command_line_mode = true;
    state.image_argument = value;
  }
  if (any_option(info, {"silent", "Silent", "unattended", "Unattended"})) {
    state.command_line_mode = true;
    state.silent_mode = true;
  }
  // Unlike the image, silent and dump switches, this one leaves command_line_mode as it is.
  if (first_option(info, {"HWID", "hwid", "Hwid", "HwId"}, value)) {
    state.hardware_id_given = true;
    state.hardware_id_filter = value;
  }
  if (info.has_option("m")) state.message_boxes = true;
  if (any_option(info, {"w", "W"})) state.power_message_boxes = true;
  if (info.has_option("dump")) {
    state.command_line_mode = true;
    state.dump_mode = true;
  }
  return state;
}

bool allows_second_instance(const CommandLineSwitches& info) { return info.has_option("sa"); }

}  // namespace burnbox::single
