#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>

#include "support/socket_relay.h"

// A relay between clients and a PostgreSQL server's Unix socket that holds
// everything it carries for a fixed time in each direction, as a network
// between a station and its line's server would: FOLDER/.s.PGSQL.5432.
namespace burnbox::bench {

class LatencyProxy {
 public:
  LatencyProxy(const std::filesystem::path& folder, const std::filesystem::path& server_socket,
               std::chrono::microseconds each_way);

  bool listening() const { return relay_.listening(); }

 private:
  void carry(int client, int server, const std::atomic<bool>& stopping) const;
  // Carries bytes one way, each read held back for the delay.
  void carry_one_way(int from, int to, const std::atomic<bool>& stopping) const;

  std::chrono::microseconds each_way_;
  testing::SocketRelay relay_;  // last: its carriers use the members above
};

}  // namespace burnbox::bench
