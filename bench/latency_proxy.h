#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

// A relay between clients and a PostgreSQL server's Unix socket that holds
// everything it carries for a fixed time in each direction, as a network
// between a station and its line's server would: FOLDER/.s.PGSQL.5432.
namespace burnbox::bench {

class LatencyProxy {
 public:
  LatencyProxy(const std::filesystem::path& folder, const std::filesystem::path& server_socket,
               std::chrono::microseconds each_way);
  ~LatencyProxy();
  LatencyProxy(const LatencyProxy&) = delete;
  LatencyProxy& operator=(const LatencyProxy&) = delete;

  bool listening() const { return listener_ >= 0; }

 private:
  struct Link;
  void accept_clients();
  // Carries bytes one way along the link, each read held back for the delay.
  void carry(std::shared_ptr<Link> link, bool to_server);

  std::filesystem::path server_socket_;
  std::chrono::microseconds each_way_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> carriers_{0};
  std::thread acceptor_;
};

}  // namespace burnbox::bench
