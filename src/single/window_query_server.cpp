#include "single/window_query_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/trace.h"
#include "platform/folders.h"

namespace burnbox::single {
namespace {

// A client has this long to send its whole request line.
constexpr int kRequestTimeoutMs = 2000;
// The window answers between its handlers, which may wait on a camera.
constexpr int kAnswerTimeoutMs = 30000;
constexpr size_t kMaxRequest = 32;
// Clients answered at once, each on a thread of its own; one more is told
// that the window is busy instead of waiting behind them.
constexpr size_t kMaxClients = 8;
constexpr int kListenBacklog = 16;

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The path must fit with its ending zero; a longer one is refused rather than cut, which would
  // name another socket.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

int connect_to(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!fill_address(path, address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket file nobody listens at is left over from a window that ended
// without cleaning up.
bool held_by_live_window(const std::filesystem::path& path) {
  // A query server at the other end sees this probe as a connection closed before any text and
  // drops it unanswered.
  int fd = connect_to(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int listen_at(const std::filesystem::path& path, std::string& error) {
  sockaddr_un address;
  if (!fill_address(path, address)) {
    error = "socket path too long: " + path.string();
    return -1;
  }
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kListenBacklog) != 0) {
    error = "cannot listen at " + path.string() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Compares the effective user the kernel recorded for the peer with this process's own; a failed
// lookup counts as another user.
bool same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::geteuid();
}

// Reads one line (without its end) within `timeout_ms` for the whole line;
// nothing when the time is up, the line is too long, or `wake_fd` (when
// given) becomes readable because the server stops.
std::optional<std::string> read_line(int fd, int timeout_ms, int wake_fd = -1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  char c = 0;
  while (line.size() <= kMaxRequest) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = ::poll(p, wake_fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (wake_fd >= 0 && p[1].revents != 0)) return std::nullopt;
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // send may take just part of the text, so done moves on by what was taken; MSG_NOSIGNAL turns
    // a vanished peer into an error instead of a SIGPIPE, which by default ends the process.
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::filesystem::path window_socket_path() { return platform::runtime_folder() / "burnbox.sock"; }

std::unique_ptr<WindowQueryServer> WindowQueryServer::start(const std::filesystem::path& path, Answerer answerer,
                                                            std::string& error) {
  std::filesystem::path chosen = path;
  if (held_by_live_window(path)) {
    chosen = path.parent_path() / ("burnbox-" + std::to_string(::getpid()) + ".sock");
  }
  int listen_fd = listen_at(chosen, error);
  if (listen_fd < 0) return nullptr;
  int wake_fd = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd < 0) {
    error = "cannot make the query socket's wake-up: " + std::string(std::strerror(errno));
    ::close(listen_fd);
    ::unlink(chosen.c_str());
    return nullptr;
  }
  return std::unique_ptr<WindowQueryServer>(new WindowQueryServer(listen_fd, wake_fd, chosen, std::move(answerer)));
}

WindowQueryServer::WindowQueryServer(int listen_fd, int wake_fd, std::filesystem::path path, Answerer answerer)
    : listen_fd_(listen_fd), wake_fd_(wake_fd), path_(std::move(path)), answerer_(std::move(answerer)) {
  // Started in the body, once the members that serve() uses are set.
  thread_ = std::thread([this] { serve(); });
}

WindowQueryServer::~WindowQueryServer() {
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  // The clients see the wake-up too; an answer under way ends once the
  // window's side gives up on its closing.
  for (Client& client : clients_) client.thread.join();
  ::close(listen_fd_);
  ::close(wake_fd_);
  ::unlink(path_.c_str());
}

void WindowQueryServer::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    reap_finished_clients();
    if (clients_.size() >= kMaxClients) {
      write_all(fd, "error: busy, ask again\n");
      ::close(fd);
      continue;
    }
    Client& client = clients_.emplace_back();
    client.thread = std::thread([this, fd, &done = client.done] {
      answer_one(fd);
      ::close(fd);
      done = true;
    });
  }
}

void WindowQueryServer::reap_finished_clients() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->done) {
      it->thread.join();
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void WindowQueryServer::answer_one(int fd) {
  if (!same_user(fd)) {
    trace("window query from another user refused\n");
    return;
  }
  std::optional<std::string> line = read_line(fd, kRequestTimeoutMs, wake_fd_);
  if (!line) return;
  std::optional<int> message = parse_message_number(*line);
  if (!message) {
    write_all(fd, "error: not a message number\n");
    return;
  }
  std::optional<int> answer = answerer_(*message);
  if (answer) write_all(fd, std::to_string(*answer) + "\n");
}

std::optional<int> ask_window(const std::filesystem::path& socket, int message, std::string& error) {
  int fd = connect_to(socket);
  if (fd < 0) {
    error = "no window listens at " + socket.string();
    return std::nullopt;
  }
  std::optional<std::string> line;
  if (write_all(fd, std::to_string(message) + "\n")) line = read_line(fd, kAnswerTimeoutMs);
  ::close(fd);
  if (!line) {
    error = "the window did not answer";
    return std::nullopt;
  }
  char* end = nullptr;
  long value = std::strtol(line->c_str(), &end, 10);
  if (line->empty() || *end != '\0') {
    error = "unexpected answer: " + *line;
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace burnbox::single
