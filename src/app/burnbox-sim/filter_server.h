#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace burnbox::app {

// burnbox-sim ks-serve DIR [--port N] [--port-file FILE]: answers the
// capture-filter requests of emulated filters in other processes (the
// Windows build's cameras under wine) from the cameras of the bench in DIR,
// on 127.0.0.1. Every connection must first give the token in
// BURNBOX_KS_TOKEN. Runs until SIGINT or SIGTERM; 0 then, 1 when the bench
// or the socket cannot be opened, 2 for a wrong command line.
int run_filter_server(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace burnbox::app
