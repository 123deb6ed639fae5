/*
 * Routes the first word to the code that runs it: encrypt-definition, usb and ks-serve have their
 * own entry points, and other words go to run_sim_cli.
 */
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/burnbox-sim/filter_server.h"
#include "app/burnbox-sim/sim_cli.h"
#include "app/version.h"
#include "encrypt_definition.h"
#include "sim/usb/usb_command.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "encrypt-definition") == 0) return run_encrypt_definition(argc - 2, argv + 2);
  std::vector<std::string> args(argv + 1, argv + argc);
  // Chosen before --help and --version are looked for, since those words may belong to the command
  // being run, as in `usb DIR -- burnbox --version`.
  if (argc > 1 && std::strcmp(argv[1], "usb") == 0) {
    return burnbox::sim::usb::run_usb_command(argv[0], std::vector<std::string>(args.begin() + 1, args.end()),
                                              std::cerr);
  }
  if (argc > 1 && std::strcmp(argv[1], "ks-serve") == 0) {
    return burnbox::app::run_filter_server(std::vector<std::string>(args.begin() + 1, args.end()), std::cout,
                                           std::cerr);
  }
  const bool help = std::find(args.begin(), args.end(), "--help") != args.end();
  // Answered here rather than by the verbs' code in the library, which does
  // not depend on the build's version.
  if (!help && std::find(args.begin(), args.end(), "--version") != args.end()) {
    std::cout << "burnbox-sim " << burnbox::app::version_text() << "\n";
    return 0;
  }
  int code = burnbox::app::run_sim_cli(args, std::cout, std::cerr);
  // run_sim_cli has already printed its own usage by now; the verb handled outside it adds its
  // part here. --help wins when --version is given too.
  if (help) std::cout << kEncryptDefinitionUsage;
  return code;
}
