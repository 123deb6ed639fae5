#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/protocol.h"
#include "e2e/process.h"
#include "sim/bench_filter.h"
#include "sim/filter_link.h"
#include "sim/filter_wire.h"
#include "support/test_env.h"

namespace burnbox::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kToken = "filter-server-test-token";

// A filter link over a TCP connection, as the emulated filters under wine
// make it.
class TcpLink final : public sim::FilterLink {
 public:
  explicit TcpLink(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TcpLink() override { ::close(fd_); }
  bool connected() const { return connected_; }
  std::optional<std::vector<uint8_t>> exchange(const std::vector<uint8_t>& request) override {
    std::vector<uint8_t> message = sim::wire::message_of(request);
    if (::send(fd_, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
      return std::nullopt;
    }
    std::array<uint8_t, 4> header{};
    if (!receive(header.data(), header.size())) return std::nullopt;
    std::optional<uint32_t> length = sim::wire::body_length(header);
    if (!length) return std::nullopt;
    std::vector<uint8_t> body(*length);
    if (!receive(body.data(), body.size())) return std::nullopt;
    return body;
  }

 private:
  bool receive(uint8_t* data, size_t count) {
    while (count > 0) {
      ssize_t n = ::recv(fd_, data, count, 0);
      if (n <= 0) return false;
      data += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }
  int fd_;
  bool connected_ = false;
};

class FilterServerTest : public burnbox::testing::EnvTest {
 protected:
  void SetUp() override {
    ::setenv("BURNBOX_KS_TOKEN", kToken, 1);
    ASSERT_EQ(sim({"new", env.bench().string()}), 0);
  }
  int sim(const std::vector<std::string>& args, std::string* output = nullptr) {
    return run_to_end(burnbox::testing::bin_dir() / "burnbox-sim", args, output);
  }
  // Starts the server and waits (generously) for its port file.
  std::unique_ptr<Process> serve(uint16_t& port) {
    fs::path port_file = env.root() / "port";
    auto server = std::make_unique<Process>(
        burnbox::testing::bin_dir() / "burnbox-sim",
        std::vector<std::string>{"ks-serve", env.bench().string(), "--port-file", port_file.string()},
        env.root() / "server.log");
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      std::ifstream in(port_file);
      if (in >> port) return server;
      if (!server->running()) break;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "no port file; the server said: " << server->output();
    return server;
  }
};

TEST_F(FilterServerTest, PeersReachTheBenchsCamerasOverLoopbackAndTheServerEndsOnSigterm) {
  ASSERT_EQ(sim({"plug", env.bench().string(), "--port", "1", "--family", "k"}), 0);
  uint16_t port = 0;
  auto server = serve(port);
  ASSERT_NE(port, 0);
  {
    auto link = std::make_shared<TcpLink>(port);
    ASSERT_TRUE(link->connected());
    sim::BenchListing listing;
    EXPECT_EQ(sim::list_bench(*link, listing), kStatusAccessDenied) << "before the greeting";
    ASSERT_EQ(sim::greet(*link, kToken), kOk);
    ASSERT_EQ(sim::list_bench(*link, listing), kOk);
    ASSERT_EQ(listing.inputs.size(), 1u);
    auto filter = sim::open_remote_filter(link, listing.inputs[0].device_path);
    ASSERT_NE(filter, nullptr);
    device::KsNodeRequest request{.property_set = protocol::kXuPrimaryGuid,
                                  .id = protocol::XU_FLASH_BLOCK,
                                  .flags = protocol::kKsPropertyGetTopology,
                                  .node_id = sim::kXuNode};
    uint32_t length = 0;
    EXPECT_EQ(filter->ks_control()->property(request, {}, length), kStatusMoreData);
    EXPECT_EQ(length, 1024u);

    TcpLink stranger(port);
    EXPECT_EQ(sim::greet(stranger, "not-the-token-at-all"), kStatusAccessDenied);
  }
  server->signal(SIGTERM);
  EXPECT_EQ(server->wait(60), 0) << server->output();
}

// The virtual memory of the process whose command line names `marker`, in KiB.
long virtual_kib_of_process_naming(const std::string& marker) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (text.find(marker) == std::string::npos || text.find("ks-serve") == std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmSize:")) return std::stol(line.substr(7));
    }
  }
  return -1;
}

// Every filter a program opens is a connection: a long run makes thousands.
TEST_F(FilterServerTest, ConnectionsThatEndedLeaveNothingBehindInTheServer) {
  uint16_t port = 0;
  // The C library gives a thread that meets another in the allocator an
  // arena of its own, 64 MiB of address space kept for good, as often as the
  // machine's load makes them meet: with one arena the address space grows
  // only by what the server keeps.
  ::setenv("MALLOC_ARENA_MAX", "1", 1);
  auto server = serve(port);
  ::unsetenv("MALLOC_ARENA_MAX");
  ASSERT_NE(port, 0);
  auto one_connection = [&] {
    TcpLink link(port);
    ASSERT_TRUE(link.connected());
    ASSERT_EQ(sim::greet(link, kToken), kOk);
  };
  one_connection();
  const long before = virtual_kib_of_process_naming(env.root().string());
  ASSERT_GT(before, 0);
  for (int i = 0; i < 60; ++i) one_connection();
  one_connection();
  // A thread's stack is 8 MiB of address space: 60 kept stacks would be 480 MiB.
  // The last connections' threads may still be ending on a loaded machine, so
  // the server is given time to let them go.
  constexpr long kBoundKib = 128 * 1024;
  long after = virtual_kib_of_process_naming(env.root().string());
  for (int i = 0; i < 300 && after - before >= kBoundKib; ++i) {
    ::usleep(100000);
    after = virtual_kib_of_process_naming(env.root().string());
  }
  EXPECT_LT(after - before, kBoundKib) << "KiB grown over 60 connections";
  server->signal(SIGTERM);
  EXPECT_EQ(server->wait(60), 0) << server->output();
}

TEST_F(FilterServerTest, RefusesToStartWithoutATokenOrABench) {
  std::string output;
  ::unsetenv("BURNBOX_KS_TOKEN");
  EXPECT_EQ(sim({"ks-serve", env.bench().string()}, &output), 2);
  EXPECT_NE(output.find("BURNBOX_KS_TOKEN"), std::string::npos) << output;
  ::setenv("BURNBOX_KS_TOKEN", kToken, 1);
  EXPECT_EQ(sim({"ks-serve", (env.root() / "no-bench").string()}, &output), 1);
  EXPECT_NE(output.find("no-bench"), std::string::npos) << output;
  EXPECT_EQ(sim({"ks-serve", env.bench().string(), "--port", "70000"}, &output), 2);
}

}  // namespace
}  // namespace burnbox::e2e
