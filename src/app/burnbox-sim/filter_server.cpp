/*
 * Serves filter requests over loopback TCP, one thread per connection, from a single bench port
 * that the threads share. run_filter_server checks the arguments and token, opens the bench,
 * listens, and only then installs the signal handlers and announces the port. accept_until_stopped
 * hands each connection to Peers, where serve_peer reads a four-byte header and a body, and sends
 * the session's answer. A signal writes a byte into stop_pipe, which wakes the accept loop; it
 * then shuts the sockets down and joins the threads before the port and token they refer to go
 * away.
 */
#include "app/burnbox-sim/filter_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include "sim/bench_port.h"
#include "sim/filter_service.h"
#include "sim/filter_wire.h"

namespace burnbox::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTokenVariable = "BURNBOX_KS_TOKEN";

// Global because a signal handler gets no argument of its own. The pipe must exist before the
// handlers are installed.
int stop_pipe[2] = {-1, -1};

// write is one of the few calls allowed in a signal handler. The byte is never read back, so the
// read end stays readable and the stop request cannot be missed.
void request_stop(int) {
  const char byte = 1;
  // Nothing more can be done in a signal handler if the pipe is full: a
  // byte is already waiting then.
  (void)!::write(stop_pipe[1], &byte, 1);
}

struct Arguments {
  fs::path bench;
  uint16_t port = 0;
  fs::path port_file;
};

bool parse(const std::vector<std::string>& args, Arguments& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--port" || a == "--port-file") && i + 1 >= args.size()) {
      error = a + " needs a value";
      return false;
    }
    if (a == "--port") {
      const std::string& v = args[++i];
      unsigned value = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
      // from_chars stops at the first character that is not a digit, so '80x' parses as 80 and is
      // caught only by comparing the end. An empty value or '-1' sets ec, and 70000 fails the
      // range test.
      if (ec != std::errc() || end != v.data() + v.size() || value > 65535) {
        error = "--port takes a number from 0 to 65535, not '" + v + "'";
        return false;
      }
      out.port = static_cast<uint16_t>(value);
    } else if (a == "--port-file") {
      out.port_file = args[++i];
    } else if (a.starts_with("-") || !out.bench.empty()) {
      error = "unexpected argument '" + a + "'";
      return false;
    } else {
      out.bench = a;
    }
  }
  if (out.bench.empty()) error = "expected DIR";
  return !out.bench.empty();
}

// A stream socket may deliver a message in pieces, so this loops until `count` bytes are in. False
// covers both an error and a peer that hung up, even midway; a count of 0 succeeds without
// reading.
bool read_fully(int fd, uint8_t* data, size_t count) {
  while (count > 0) {
    ssize_t n = ::read(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool write_fully(int fd, const uint8_t* data, size_t count) {
  while (count > 0) {
    // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE, which ends this peer
    // alone.
    ssize_t n = ::send(fd, data, count, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// One peer until it hangs up or speaks something else than the wire.
void serve_peer(int fd, device::DevicePort& port, const std::string& token) {
  // A session per connection, so what one peer has established with its token does not carry over
  // to another.
  sim::FilterSession session(port, token);
  std::array<uint8_t, 4> header{};
  std::vector<uint8_t> body;
  while (read_fully(fd, header.data(), header.size())) {
    std::optional<uint32_t> length = sim::wire::body_length(header);
    if (!length) break;
    // `body` keeps its capacity between messages, so a run of similar requests does not allocate a
    // buffer each time.
    body.resize(*length);
    if (!read_fully(fd, body.data(), body.size())) break;
    std::vector<uint8_t> message = sim::wire::message_of(session.answer(body));
    if (!write_fully(fd, message.data(), message.size())) break;
  }
}

// The peers' sockets and threads, ended together when the server stops. A
// peer's thread is joined once it has ended (at the next connection, or when
// the server has been idle a moment): every filter a program opens is a
// connection, and an ended thread keeps its stack until it is joined.
class Peers {
 public:
  void start(int fd, device::DevicePort& port, const std::string& token) {
    // Held until the thread is in the list. A peer that ends at once has to wait for the mutex, so
    // it cannot erase its socket before the bookkeeping here is complete.
    std::lock_guard lock(mutex_);
    join_ended();
    fds_.insert(fd);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The thread keeps references to the port and the token, so both must outlive stop(). `ended`
    // is shared, because the thread and its list entry both use it.
    threads_.push_back({std::thread([this, fd, &port, &token, ended] {
                          serve_peer(fd, port, token);
                          // Erased before it is closed, both under the mutex: once closed, the
                          // number can be given to a new socket, and stop() would then shut down
                          // the wrong one.
                          std::lock_guard inner(mutex_);
                          fds_.erase(fd);
                          ::close(fd);
                          *ended = true;
                        }),
                        ended});
  }
  void stop() {
    std::list<Peer> all;
    {
      std::lock_guard lock(mutex_);
      // shutdown wakes a thread blocked in read, which then sees the end of the stream and leaves
      // serve_peer. The closing is left to that thread.
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
      all.swap(threads_);
    }
    // Joined without the mutex, since each ending thread needs it to remove its socket; joining
    // under it would deadlock.
    for (Peer& peer : all) peer.thread.join();
  }
  void join_those_ended() {
    std::lock_guard lock(mutex_);
    join_ended();
  }

 private:
  struct Peer {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  // Called with the mutex held; an ended thread only has its return left.
  void join_ended() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      // `ended` is set with the mutex held, so a true value seen here means the thread has already
      // let go of it and the join cannot deadlock.
      if (!*it->ended) {
        ++it;
        continue;
      }
      it->thread.join();
      it = threads_.erase(it);
    }
  }

  std::mutex mutex_;
  std::set<int> fds_;
  std::list<Peer> threads_;
};

int listen_on_loopback(uint16_t port, uint16_t& bound, std::string& error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // With port 0 the system picks a free port, and getsockname reads back which one.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // The message is put together before the socket is closed, because close may change errno.
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  bound = ntohs(address.sin_port);
  return fd;
}

// Written whole and then renamed, so that a reader polling for the file
// never sees half a number.
bool write_port_file(const fs::path& file, uint16_t port) {
  fs::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary);
    out << port << "\n";
    // The flush shows a full disk while the old port file is still in place. The stream closes at
    // the end of this block, before the rename.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
  return !ec;
}

void accept_until_stopped(int listener, device::DevicePort& port, const std::string& token) {
  // Threads that ended after the last connection are joined while no new
  // one comes.
  constexpr int kIdleJoinMs = 200;
  Peers peers;
  while (true) {
    std::array<pollfd, 2> watched{{{listener, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched.size(), kIdleJoinMs);
    if (ready < 0) {
      // A stop signal interrupts poll. Nothing is lost by going round again, because its byte is
      // already in the pipe.
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      peers.join_those_ended();
      continue;
    }
    // Looked at before the listener, so a connection that arrives together with the stop request
    // is not accepted.
    if (watched[1].revents != 0) break;
    int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    int yes = 1;
    // Every request waits for its answer: small messages must leave at once.
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    peers.start(peer, port, token);
  }
  peers.stop();
}

}  // namespace

int run_filter_server(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Arguments a;
  std::string error;
  if (!parse(args, a, error)) {
    err << "burnbox-sim ks-serve: " << error << "\n";
    return 2;
  }
  const char* token = std::getenv(kTokenVariable);
  if (token == nullptr || std::strlen(token) < 16) {
    err << "burnbox-sim ks-serve: " << kTokenVariable
        << " must hold the token (16 characters or more) that the emulated filters give\n";
    return 2;
  }
  std::unique_ptr<sim::BenchPort> port = sim::BenchPort::open(a.bench, error);
  if (!port) {
    err << "burnbox-sim ks-serve: " << error << "\n";
    return 1;
  }
  uint16_t bound = 0;
  int listener = listen_on_loopback(a.port, bound, error);
  if (listener < 0) {
    err << "burnbox-sim ks-serve: " << error << "\n";
    return 1;
  }
  if (::pipe2(stop_pipe, O_CLOEXEC) != 0) {
    err << "burnbox-sim ks-serve: cannot make a pipe: " << std::strerror(errno) << "\n";
    return 1;
  }
  ::signal(SIGINT, request_stop);
  ::signal(SIGTERM, request_stop);
  ::signal(SIGPIPE, SIG_IGN);
  // Written only once the socket listens, so a program that finds the file can connect right away.
  if (!a.port_file.empty() && !write_port_file(a.port_file, bound)) {
    err << "burnbox-sim ks-serve: cannot write " << a.port_file << "\n";
    return 1;
  }
  out << "ks-serve: " << a.bench.string() << " on 127.0.0.1:" << bound << std::endl;
  accept_until_stopped(listener, *port, token);
  ::close(listener);
  return 0;
}

}  // namespace burnbox::app
