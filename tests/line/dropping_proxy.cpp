#include "line/dropping_proxy.h"

#include <poll.h>
#include <unistd.h>

#include <utility>

namespace burnbox::testing {
namespace {

// How long the relay waits for the server's answer it throws away.
constexpr int kAnswerWaitPolls = 200;

}  // namespace

DroppingProxy::DroppingProxy(const std::filesystem::path& folder, const std::filesystem::path& server_socket)
    : relay_(folder, server_socket,
             [this](int client, int server, const std::atomic<bool>& stopping) { carry(client, server, stopping); }) {}

void DroppingProxy::drop_answer_to(const std::string& marker) {
  std::lock_guard lock(mutex_);
  marker_ = marker;
}

std::string DroppingProxy::take_marker(const char* message, size_t size) {
  std::string marker;
  std::lock_guard lock(mutex_);
  if (!marker_.empty() && std::string(message, size).find(marker_) != std::string::npos) std::swap(marker, marker_);
  return marker;
}

void DroppingProxy::drop_answer(int server, char* buffer, size_t size) {
  pollfd answer{.fd = server, .events = POLLIN, .revents = 0};
  for (int i = 0; i < kAnswerWaitPolls && poll(&answer, 1, SocketRelay::kPollMs) == 0; ++i) {
  }
  if (read(server, buffer, size) > 0) ++dropped_;
}

void DroppingProxy::carry(int client, int server, const std::atomic<bool>& stopping) {
  char buffer[16384];
  bool open = true;
  while (open && !stopping) {
    pollfd fds[2] = {{.fd = client, .events = POLLIN, .revents = 0}, {.fd = server, .events = POLLIN, .revents = 0}};
    if (poll(fds, 2, SocketRelay::kPollMs) <= 0) continue;
    if (fds[0].revents != 0) {
      const ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0 || !write_all(server, buffer, static_cast<size_t>(got))) return;
      if (!take_marker(buffer, static_cast<size_t>(got)).empty()) {
        // The server answers (it ran the statement); the client never hears.
        drop_answer(server, buffer, sizeof buffer);
        return;
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t got = read(server, buffer, sizeof buffer);
      open = got > 0 && write_all(client, buffer, static_cast<size_t>(got));
    }
  }
}

}  // namespace burnbox::testing
