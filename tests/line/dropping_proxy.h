#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "support/socket_relay.h"

// A relay between clients and the test server, on a Unix socket of its own
// (FOLDER/.s.PGSQL.5432), that can lose one answer: once armed, the first
// client message holding `marker` reaches the server, the server's answer
// is read and thrown away, and the client's connection is closed, as when
// a network drops the answer to a statement the server ran.
namespace burnbox::testing {

class DroppingProxy {
 public:
  DroppingProxy(const std::filesystem::path& folder, const std::filesystem::path& server_socket);

  void drop_answer_to(const std::string& marker);
  int dropped() const { return dropped_.load(); }

 private:
  void carry(int client, int server, const std::atomic<bool>& stopping);
  // The armed marker when `message` holds it, disarming it; else empty.
  std::string take_marker(const char* message, size_t size);
  // Waits for the server's answer and throws it away.
  void drop_answer(int server, char* buffer, size_t size);

  std::mutex mutex_;
  std::string marker_;
  std::atomic<int> dropped_{0};
  SocketRelay relay_;  // last: its carriers use the members above
};

}  // namespace burnbox::testing
