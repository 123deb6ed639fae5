#include "line/dropping_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace burnbox::testing {
namespace {

constexpr int kPollMs = 50;
// How long the relay waits for the server's answer it throws away.
constexpr int kAnswerWaitPolls = 200;

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

bool write_all(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, static_cast<size_t>(size));
    if (written <= 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

DroppingProxy::DroppingProxy(const std::filesystem::path& folder, const std::filesystem::path& server_socket)
    : server_socket_(server_socket) {
  std::filesystem::create_directories(folder);
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(folder / ".s.PGSQL.5432");
  if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0)
    return;
  acceptor_ = std::thread([this] { accept_clients(); });
}

DroppingProxy::~DroppingProxy() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& relay : relays_) relay.join();
  if (listener_ >= 0) close(listener_);
}

void DroppingProxy::drop_answer_to(const std::string& marker) {
  std::lock_guard lock(mutex_);
  marker_ = marker;
}

void DroppingProxy::accept_clients() {
  while (!stopping_) {
    pollfd fd{.fd = listener_, .events = POLLIN, .revents = 0};
    if (poll(&fd, 1, kPollMs) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) relays_.emplace_back([this, client] { relay(client); });
  }
}

void DroppingProxy::relay(int client) {
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(server_socket_);
  if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(client);
    if (server >= 0) close(server);
    return;
  }
  char buffer[16384];
  bool open = true;
  while (open && !stopping_) {
    pollfd fds[2] = {{.fd = client, .events = POLLIN, .revents = 0}, {.fd = server, .events = POLLIN, .revents = 0}};
    if (poll(fds, 2, kPollMs) <= 0) continue;
    if (fds[0].revents != 0) {
      const ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0 || !write_all(server, buffer, got)) break;
      std::string marker;
      {
        std::lock_guard lock(mutex_);
        if (!marker_.empty() && std::string(buffer, static_cast<size_t>(got)).find(marker_) != std::string::npos)
          std::swap(marker, marker_);
      }
      if (!marker.empty()) {
        // The server answers (it ran the statement); the client never hears.
        pollfd answer{.fd = server, .events = POLLIN, .revents = 0};
        for (int i = 0; i < kAnswerWaitPolls && poll(&answer, 1, kPollMs) == 0; ++i) {
        }
        if (read(server, buffer, sizeof buffer) > 0) ++dropped_;
        break;
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t got = read(server, buffer, sizeof buffer);
      open = got > 0 && write_all(client, buffer, got);
    }
  }
  close(client);
  close(server);
}

}  // namespace burnbox::testing
