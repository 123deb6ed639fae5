#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <thread>

// A relay in front of a PostgreSQL server's Unix socket, on a socket of its
// own (FOLDER/.s.PGSQL.5432), for the tests and benchmarks that stand a
// network between a station and its line's server. It accepts clients,
// connects each to the server and hands the pair to its carrier, which
// decides what passes. Linux only.
namespace burnbox::testing {

class SocketRelay {
 public:
  // Carries one client's connection: runs on a thread of its own until the
  // connection ends or `stopping` is set, and should poll for no longer
  // than kPollMs at a time. The relay closes both sockets after it.
  using Carrier = std::function<void(int client, int server, const std::atomic<bool>& stopping)>;
  static constexpr int kPollMs = 50;

  SocketRelay(const std::filesystem::path& folder, const std::filesystem::path& server_socket, Carrier carrier);
  // Stops accepting and waits for every carrier.
  ~SocketRelay();
  SocketRelay(const SocketRelay&) = delete;
  SocketRelay& operator=(const SocketRelay&) = delete;

  bool listening() const { return listener_ >= 0; }

 private:
  struct Carrying {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void accept_clients();
  void carry(int client);
  // Joins the carriers whose connection has ended, so that a long run keeps
  // no finished thread.
  void join_finished();

  std::filesystem::path server_socket_;
  Carrier carrier_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::list<Carrying> carrying_;  // the acceptor's alone
  std::thread acceptor_;
};

// Writes all `size` bytes; false when the peer is gone.
bool write_all(int fd, const char* data, size_t size);

}  // namespace burnbox::testing
