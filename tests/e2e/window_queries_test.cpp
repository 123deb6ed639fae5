#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/station.h"

// Another program asks the running window over its local socket, as
// station scripts do: several at once, each answered, and bytes that are no
// message number told so.
namespace burnbox::e2e {
namespace {

namespace fs = std::filesystem;

// One client connection to the window's socket.
class QueryClient {
 public:
  explicit QueryClient(const fs::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // The socket file appears just before the window listens at it.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return;
      ::close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~QueryClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  QueryClient(const QueryClient&) = delete;
  QueryClient& operator=(const QueryClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }

  // The answer line, or nothing when the server closed first or no line came
  // within a bound that only a hang exceeds.
  std::optional<std::string> answer() {
    std::string line;
    char c = 0;
    while (true) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0 || ::read(fd_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }

  // Still open from the server's side: nothing to read, no hang-up.
  bool open_at_server() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
};

class WindowQueries : public Station {
 protected:
  fs::path socket() const { return env.runtime() / "burnbox" / "burnbox.sock"; }
};

TEST_F(WindowQueries, ClientsAreAnsweredWhileAnotherHasNotFinishedItsRequest) {
  sample_image("cam.bin");
  std::unique_ptr<Process> window = start_burnbox({"-s", "cam.bin"});
  ASSERT_TRUE(wait_for_window(*window)) << window->output();
  // A client that is slow to finish its line must not hold up the others.
  // Its own wait is bounded (it may have run out on a machine stalled for
  // seconds); then the whole sequence is tried again.
  bool answered_beside_it = false;
  for (int attempt = 0; attempt < 3 && !answered_beside_it; ++attempt) {
    std::vector<std::unique_ptr<QueryClient>> slow;
    for (int i = 0; i < 3; ++i) {
      slow.push_back(std::make_unique<QueryClient>(socket()));
      ASSERT_TRUE(slow.back()->connected());
      slow.back()->send("0x80");
    }
    std::vector<std::unique_ptr<QueryClient>> quick;
    for (int i = 0; i < 4; ++i) {
      quick.push_back(std::make_unique<QueryClient>(socket()));
      ASSERT_TRUE(quick.back()->connected());
      quick.back()->send("0x8003\n");  // is the image loaded? not yet: no camera was selected
    }
    for (auto& client : quick) EXPECT_EQ(client->answer(), std::optional<std::string>("0"));
    answered_beside_it = true;
    for (auto& client : slow) answered_beside_it = answered_beside_it && client->open_at_server();
    if (!answered_beside_it) continue;
    for (auto& client : slow) {
      client->send("03\n");
      EXPECT_EQ(client->answer(), std::optional<std::string>("0"));
    }
  }
  EXPECT_TRUE(answered_beside_it) << "the quick clients were answered only after the slow ones had timed out";
  window->signal(SIGTERM);
  EXPECT_EQ(window->wait(120), 5566 & 0xFF) << window->output();
}

TEST_F(WindowQueries, BytesThatAreNoMessageNumberGetAnErrorLine) {
  sample_image("cam.bin");
  std::unique_ptr<Process> window = start_burnbox({"-s", "cam.bin"});
  ASSERT_TRUE(wait_for_window(*window)) << window->output();
  const std::string requests[] = {
      std::string("\0abc\n", 5), "-0\n", "+32771\n", "abc\n", "0x\n", "32771x\n", "\n", "0x-8003\n"};
  for (const std::string& request : requests) {
    QueryClient client(socket());
    ASSERT_TRUE(client.connected());
    client.send(request);
    EXPECT_EQ(client.answer(), std::optional<std::string>("error: not a message number")) << request;
  }
  QueryClient client(socket());
  client.send(" 32771\r\n");
  EXPECT_EQ(client.answer(), std::optional<std::string>("0"));
  window->signal(SIGTERM);
  EXPECT_EQ(window->wait(120), 5566 & 0xFF) << window->output();
}

}  // namespace
}  // namespace burnbox::e2e
