#include "single/command_line_info.h"

#include <array>
#include <string_view>

namespace burnbox::single {
namespace {

constexpr std::array<std::string_view, 19> kSwitchNames = {
    "s",          "S",          "f",    "F",    "forcerestart", "Forcerestart", "silent", "Silent",
    "unattended", "Unattended", "HWID", "hwid", "Hwid",         "HwId",         "m",      "w",
    "W",          "dump",       "sa"};

// The first of `names` that is present, with its value.
bool first_option(const CCommandLineInfoEx& info, std::initializer_list<const char*> names, std::string& value) {
  for (const char* name : names) {
    if (info.GetOption(name, value)) return true;
  }
  return false;
}

bool any_option(const CCommandLineInfoEx& info, std::initializer_list<const char*> names) {
  std::string ignored;
  return first_option(info, names, ignored);
}

}  // namespace

void CCommandLineInfoEx::ParseParam(const std::string& param, bool flag, bool /*last*/) {
  if (flag) {
    options[param] = "TRUE";
    lastOption = param;
  } else if (!lastOption.empty()) {
    options[lastOption] = param;
    lastOption.clear();
  }
}

bool CCommandLineInfoEx::GetOption(const std::string& name) const { return options.count(name) != 0; }

bool CCommandLineInfoEx::GetOption(const std::string& name, std::string& value) const {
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

CCommandLineInfoEx parse_command_line(const std::vector<std::string>& args) {
  CCommandLineInfoEx info;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool flag = !arg.empty() && (arg[0] == '-' || (arg[0] == '/' && is_switch_name(arg.substr(1))));
    info.ParseParam(flag ? arg.substr(1) : arg, flag, i + 1 == args.size());
  }
  return info;
}

CommandLineState switches_from(const CCommandLineInfoEx& info) {
  CommandLineState state;
  std::string value;
  if (first_option(info, {"s", "S", "f", "F"}, value)) {
    state.cmdLineMode = true;
    state.cmdImageArg = value;
  }
  if (any_option(info, {"silent", "Silent", "unattended", "Unattended"})) {
    state.cmdLineMode = true;
    state.silentMode = true;
  }
  if (first_option(info, {"HWID", "hwid", "Hwid", "HwId"}, value)) {
    state.hwidGiven = true;
    state.hwidFilter = value;
  }
  if (info.GetOption("m")) state.msgBoxes = true;
  if (any_option(info, {"w", "W"})) state.powerMsgBoxes = true;
  if (info.GetOption("dump")) {
    state.cmdLineMode = true;
    state.dumpMode = true;
  }
  return state;
}

bool allows_second_instance(const CCommandLineInfoEx& info) { return info.GetOption("sa"); }

}  // namespace burnbox::single
