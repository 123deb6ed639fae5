/*
 * Connects to the bench and gives out the link only after it has accepted the token.
 */
#include "sim/windows/bench_connection.h"

#include "sim/windows/socket_filter_link.h"

namespace burnbox::sim::windows_emulation {

std::shared_ptr<FilterLink> connect_to_bench(const std::string& address, const std::string& token, std::string& error) {
  // The colon ends the prefix, so a longer last number or a host name is refused before any
  // connection is tried.
  if (!address.starts_with("127.0.0.1:")) {
    error = "the emulated cameras' bench " + address + " is not on 127.0.0.1";
    return nullptr;
  }
  std::shared_ptr<SocketFilterLink> link = SocketFilterLink::connect(address, error);
  if (!link) return nullptr;
  if (greet(*link, token) != kOk) {
    error = "the emulated cameras' bench at " + address + " refused the token";
    return nullptr;
  }
  return link;
}

}  // namespace burnbox::sim::windows_emulation
