#include "latency_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace burnbox::bench {
namespace {

constexpr int kPollMs = 50;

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

// A client's connection and the proxy's to the server, closed when both
// directions have ended.
struct LatencyProxy::Link {
  int client = -1;
  int server = -1;
  ~Link() {
    close(client);
    close(server);
  }
};

LatencyProxy::LatencyProxy(const std::filesystem::path& folder, const std::filesystem::path& server_socket,
                           std::chrono::microseconds each_way)
    : server_socket_(server_socket), each_way_(each_way) {
  std::filesystem::create_directories(folder);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(folder / ".s.PGSQL.5432");
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 128) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  listener_ = fd;
  acceptor_ = std::thread([this] { accept_clients(); });
}

LatencyProxy::~LatencyProxy() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  while (carriers_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  if (listener_ >= 0) close(listener_);
}

void LatencyProxy::accept_clients() {
  while (!stopping_) {
    pollfd fd{.fd = listener_, .events = POLLIN, .revents = 0};
    if (poll(&fd, 1, kPollMs) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = address_of(server_socket_);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(client);
      if (server >= 0) close(server);
      continue;
    }
    auto link = std::make_shared<Link>();
    link->client = client;
    link->server = server;
    carriers_ += 2;
    std::thread([this, link] { carry(link, true); }).detach();
    std::thread([this, link] { carry(link, false); }).detach();
  }
}

void LatencyProxy::carry(std::shared_ptr<Link> link, bool to_server) {
  const int from = to_server ? link->client : link->server;
  const int to = to_server ? link->server : link->client;
  char buffer[16384];
  while (!stopping_) {
    pollfd fd{.fd = from, .events = POLLIN, .revents = 0};
    if (poll(&fd, 1, kPollMs) <= 0) continue;
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got <= 0) break;
    std::this_thread::sleep_for(each_way_);
    if (!write_all(to, buffer, got)) break;
  }
  // The other side hears the end, and its carrier ends with its next read.
  shutdown(to, SHUT_WR);
  shutdown(from, SHUT_RD);
  link.reset();
  --carriers_;
}

}  // namespace burnbox::bench
