#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A relay between clients and the test server, on a Unix socket of its own
// (FOLDER/.s.PGSQL.5432), that can lose one answer: once armed, the first
// client message holding `marker` reaches the server, the server's answer
// is read and thrown away, and the client's connection is closed, as when
// a network drops the answer to a statement the server ran.
namespace burnbox::testing {

class DroppingProxy {
 public:
  DroppingProxy(const std::filesystem::path& folder, const std::filesystem::path& server_socket);
  ~DroppingProxy();
  DroppingProxy(const DroppingProxy&) = delete;
  DroppingProxy& operator=(const DroppingProxy&) = delete;

  void drop_answer_to(const std::string& marker);
  int dropped() const { return dropped_.load(); }

 private:
  void accept_clients();
  void relay(int client);

  std::filesystem::path server_socket_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::string marker_;
  std::atomic<int> dropped_{0};
  std::thread acceptor_;
  std::vector<std::thread> relays_;
};

}  // namespace burnbox::testing
