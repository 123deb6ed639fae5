#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace burnbox::sim::usb {

// burnbox-sim usb DIR [--log FILE] -- COMMAND [ARGS...]: runs COMMAND with the
// cameras of the bench in DIR on an emulated USB bus, through umockdev's
// preload library, and ends with its exit status. `program` is how this
// executable was started (it starts itself again under the preload).
int run_usb_command(const std::string& program, const std::vector<std::string>& args, std::ostream& err);

}  // namespace burnbox::sim::usb
