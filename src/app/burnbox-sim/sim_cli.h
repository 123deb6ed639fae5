#pragma once

#include <ostream>
#include <string>
#include <vector>

// burnbox-sim: manages a virtual bench from the command line. The verbs'
// logic lives here so that main() stays a one-liner and tests can run it.
namespace burnbox::app {

// Runs one command line (without the program name). Exit codes: 0 done,
// 1 the bench or a file refused the change (nothing was changed), 2 the
// command line itself is wrong.
int run_sim_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kSimUsage;

}  // namespace burnbox::app
