#pragma once

#include <memory>
#include <string>

#include "sim/filter_link.h"

namespace burnbox::sim::windows_emulation {

// A greeted link to the bench that serves the emulated cameras at
// "127.0.0.1:PORT"; null with `error` naming the address or the refusal.
// Only the loopback address is taken.
std::shared_ptr<FilterLink> connect_to_bench(const std::string& address, const std::string& token, std::string& error);

}  // namespace burnbox::sim::windows_emulation
