/*
 * Relays Unix socket connections to a server through a caller's carrier. One acceptor thread polls
 * the listener, starts a thread for each client and joins those that have ended; each carrying
 * thread opens its own server connection, runs the carrier on the pair and closes both ends. The
 * stop flag is the one signal shared by all the threads, and destruction sets it before joining
 * anything.
 */
#include "support/socket_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace burnbox::testing {
namespace {

constexpr int kBacklog = 128;

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most one byte less than the zeroed field keeps the path terminated; a longer path
  // is cut to fit.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

}  // namespace

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    // A stream socket may take only part of the data: if 60 of 100 bytes go out, the next round
    // sends the other 40.
    const ssize_t written = write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

SocketRelay::SocketRelay(const std::filesystem::path& folder, const std::filesystem::path& server_socket,
                         Carrier carrier)
    : server_socket_(server_socket), carrier_(std::move(carrier)) {
  std::filesystem::create_directories(folder);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(folder / ".s.PGSQL.5432");
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, kBacklog) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  listener_ = fd;
  acceptor_ = std::thread([this] { accept_clients(); });
}

SocketRelay::~SocketRelay() {
  stopping_ = true;
  // The acceptor goes first: once it has ended, nothing else touches the list of carriers, so it
  // can be walked here without a lock.
  if (acceptor_.joinable()) acceptor_.join();
  for (Carrying& c : carrying_) c.thread.join();
  if (listener_ >= 0) close(listener_);
}

void SocketRelay::accept_clients() {
  while (!stopping_) {
    join_finished();
    pollfd fd{.fd = listener_, .events = POLLIN, .revents = 0};
    // The timeout brings the loop back to the stop flag even when no client ever connects.
    if (poll(&fd, 1, kPollMs) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // The flag is shared by the thread and its list entry, so neither depends on the other's
    // lifetime.
    auto done = std::make_shared<std::atomic<bool>>(false);
    carrying_.push_back({.thread = std::thread([this, client, done] {
                           carry(client);
                           *done = true;
                         }),
                         .done = done});
  }
}

void SocketRelay::carry(int client) {
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(server_socket_);
  if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    carrier_(client, server, stopping_);
  }
  // With no server to reach, the carrier is skipped and the client just sees its connection close.
  close(client);
  if (server >= 0) close(server);
}

void SocketRelay::join_finished() {
  for (auto it = carrying_.begin(); it != carrying_.end();) {
    if (!*it->done) {
      ++it;
      continue;
    }
    it->thread.join();
    it = carrying_.erase(it);
  }
}

}  // namespace burnbox::testing
