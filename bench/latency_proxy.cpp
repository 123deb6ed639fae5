/*
 * Carries each connection with two threads, one per direction, that read a chunk, wait the fixed
 * delay and pass it on. The relay calls carry with a client and a server socket, and carry returns
 * once both directions have ended.
 */
#include "latency_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace burnbox::bench {

LatencyProxy::LatencyProxy(const std::filesystem::path& folder, const std::filesystem::path& server_socket,
                           std::chrono::microseconds each_way)
    : each_way_(each_way),
      relay_(folder, server_socket,
             [this](int client, int server, const std::atomic<bool>& stopping) { carry(client, server, stopping); }) {}

void LatencyProxy::carry(int client, int server, const std::atomic<bool>& stopping) const {
  std::thread answers([&] { carry_one_way(server, client, stopping); });
  carry_one_way(client, server, stopping);
  answers.join();
}

void LatencyProxy::carry_one_way(int from, int to, const std::atomic<bool>& stopping) const {
  char buffer[16384];
  while (!stopping) {
    pollfd fd{.fd = from, .events = POLLIN, .revents = 0};
    // The timeout lets an idle direction notice `stopping`.
    if (poll(&fd, 1, testing::SocketRelay::kPollMs) <= 0) continue;
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got <= 0) break;
    // Waiting here also holds back later chunks: two reads at 1 ms take at least 2 ms.
    std::this_thread::sleep_for(each_way_);
    if (!testing::write_all(to, buffer, static_cast<size_t>(got))) break;
  }
  // The other side hears the end, and the other direction ends with its
  // next read.
  shutdown(to, SHUT_WR);
  shutdown(from, SHUT_RD);
}

}  // namespace burnbox::bench
