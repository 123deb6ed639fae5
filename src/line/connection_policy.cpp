#include "line/connection_policy.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <sstream>
#include <vector>

namespace burnbox::line {
namespace {

std::string option(const ConnectionOptions& options, const std::string& key) {
  auto found = options.find(key);
  return found == options.end() ? std::string() : found->second;
}

std::vector<std::string> split_hosts(const std::string& list) {
  std::vector<std::string> hosts;
  std::stringstream in(list);
  std::string host;
  while (std::getline(in, host, ',')) hosts.push_back(host);
  if (hosts.empty()) hosts.emplace_back();
  return hosts;
}

bool is_loopback_address(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace

bool is_local_host(const std::string& host) {
  if (host.empty() || host.front() == '/' || host.front() == '@') return true;
  return host == "localhost" || is_loopback_address(host);
}

std::string refuse_connection(const ConnectionOptions& options) {
  if (!option(options, "password").empty())
    return "the connection carries a password: keep it in a password file (PGPASSFILE, ~/.pgpass) or use a client "
           "certificate, never in the settings or the environment";
  // With hostaddr given, libpq connects to it and uses host only to check
  // the certificate: the address decides.
  const std::string addresses = option(options, "hostaddr");
  bool networked = false;
  for (const std::string& host : split_hosts(addresses.empty() ? option(options, "host") : addresses)) {
    if (!is_local_host(host)) networked = true;
  }
  if (networked && option(options, "sslmode") != "verify-full")
    return "the server is reached over the network: give sslmode=verify-full (and the server's certificate authority "
           "in sslrootcert)";
  return {};
}

}  // namespace burnbox::line
