#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "line/line_connection.h"
#include "line/line_server.h"
#include "line/own_server.h"

// A station reaching its line's server over TCP with TLS: the server's
// certificate is signed by a certificate authority the test makes, and the
// station trusts only what that authority signed for the name it asked for.
namespace burnbox::testing {
namespace {

namespace fs = std::filesystem;

// The .test domain is reserved and resolves nowhere, so cases using this name also pass a
// hostaddr.
constexpr const char* kServerName = "db.line.test";

// A certificate authority and the server's key and certificate it signed,
// for kServerName, localhost and 127.0.0.1.
bool make_certificates(const fs::path& folder, std::string& output) {
  const std::string f = folder.string();
  // With set -e in the subshell, the first failing step gives the whole script a nonzero exit. The
  // second authority signs nothing here; it serves as the wrong root. The names go in through
  // san.ext when signing, because the request carries none, and the key is closed to other users
  // because PostgreSQL refuses a key file open to them.
  const std::string script =
      "(set -e; cd '" + f +
      "'; "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=Burnbox test line "
      "CA' -keyout ca.key "
      "-out ca.pem; "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=Another CA' "
      "-keyout other-ca.key "
      "-out other-ca.pem; "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" +
      std::string(kServerName) +
      "' -keyout server.key -out server.csr; "
      "printf 'subjectAltName=DNS:" +
      kServerName +
      ",DNS:localhost,IP:127.0.0.1\\n' > san.ext; "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext "
      "-out server.pem; chmod 0600 server.key)";
  return run_command(script, &output) == 0;
}

// The first IPv4 address of this machine that is not loopback, or "".
std::string non_loopback_address() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return {};
  std::string found;
  for (ifaddrs* a = all; a != nullptr && found.empty(); a = a->ifa_next) {
    // An interface without an address is listed with a null ifa_addr, so that test must come
    // before the family is read.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, text, sizeof text) != nullptr) found = text;
  }
  freeifaddrs(all);
  return found;
}

// A peer on an address and port that counts the bytes clients send it.
class ListeningPeer {
 public:
  ListeningPeer(const std::string& address, int port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    listening_ =
        listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 4) == 0;
    if (listening_) thread_ = std::thread([this] { serve(); });
  }
  // The thread is joined before the listener is closed, since serve() still polls that descriptor
  // until it sees stopping_. A constructor that failed to listen started no thread, hence the
  // joinable() test.
  ~ListeningPeer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  bool listening() const { return listening_; }
  int bytes_heard() const { return bytes_.load(); }

 private:
  void serve() {
    std::vector<int> clients;
    while (!stopping_) {
      std::vector<pollfd> fds = {{.fd = listener_, .events = POLLIN, .revents = 0}};
      for (int c : clients) fds.push_back({.fd = c, .events = POLLIN, .revents = 0});
      // The 20 ms timeout brings the loop back to stopping_ even when no client does anything.
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents != 0) {
        // A client accepted here has no entry in fds yet; its data is read in a later round.
        const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) clients.push_back(c);
      }
      // fds is this round's snapshot, with the listener at index 0, so erasing from clients below
      // does not shift the entries being walked.
      for (size_t i = 1; i < fds.size(); ++i) {
        char buffer[512];
        if (fds[i].revents == 0) continue;
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        // Counted before the close below, so a client that fails because of that close finds its
        // bytes already in bytes_heard().
        if (got > 0) bytes_ += static_cast<int>(got);
        // Hung up on at once: a client that got this far fails without
        // waiting for an answer.
        close(fds[i].fd);
        clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
      }
    }
    // Clients that connected but never sent anything or hung up are still open here.
    for (int c : clients) close(c);
  }

  int listener_ = -1;
  bool listening_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> bytes_{0};
  std::thread thread_;
};

class LineTls : public EnvTest {
 protected:
  // The order matters: initdb must have made the data folder, and the key must belong to the
  // server's owner, before start() has the server read them.
  void SetUp() override {
    if (!LineDatabase::available()) GTEST_SKIP() << LineDatabase::kSkipReason;
    std::string error;
    ASSERT_TRUE(server.make(error)) << error;
    const fs::path certificates = env.root() / "tls";
    fs::create_directories(certificates);
    ASSERT_TRUE(make_certificates(certificates, error)) << error;
    server.give_to_owner(certificates / "server.key");
    // free_tcp_port() returns 0 on failure; it ran in a member initializer, so the result is
    // checked here.
    ASSERT_NE(port, 0);
    ASSERT_TRUE(server.start({"listen_addresses=127.0.0.1", "port=" + std::to_string(port), "ssl=on",
                              "ssl_cert_file=" + (certificates / "server.pem").string(),
                              "ssl_key_file=" + (certificates / "server.key").string()},
                             error))
        << error;
    line.create();
    (void)line.station_conninfo("tls");
  }

  // The station's connection over TCP to `host` (and `hostaddr` when given).
  std::string tcp_conninfo(const std::string& host, const std::string& hostaddr, const std::string& ssl) const {
    std::string info = "host=" + host + " port=" + std::to_string(port) + " dbname=" + line.database() +
                       " user=" + line.last_role() + " " + ssl;
    // With hostaddr, libpq connects to that address without a name lookup, yet still checks the
    // certificate against host.
    if (!hostaddr.empty()) info += " hostaddr=" + hostaddr;
    return info;
  }
  std::string ca(const std::string& name) const { return (env.root() / "tls" / name).string(); }

  // Declared before line, whose initializer uses it. The port is needed even for the Unix socket,
  // because PostgreSQL puts it in the socket's file name.
  int port = free_tcp_port();
  OwnServer server{env.root() / "pg"};
  LineDatabase line{"host=" + (env.root() / "pg").string() + " port=" + std::to_string(port)};
};

struct TlsCase {
  const char* host;
  const char* hostaddr;
  const char* root_certificate;  // a file of the test's folder
  const char* refusal;           // part of the error, or "" when the station connects
};

TEST_F(LineTls, AStationTrustsOnlyTheServerItsAuthoritySignedForTheNameItAskedFor) {
  // The first three hosts match the certificate's IP entry and its two DNS entries. The fourth has
  // the right name but a root that did not sign the certificate; the fifth has the right root but
  // a name the certificate lacks. Each refusal thus has a single cause.
  const std::vector<TlsCase> cases = {
      {"127.0.0.1", "", "ca.pem", ""},
      {"localhost", "", "ca.pem", ""},
      {kServerName, "127.0.0.1", "ca.pem", ""},
      {kServerName, "127.0.0.1", "other-ca.pem", "certificate verify failed"},
      {"wrong.line.test", "127.0.0.1", "ca.pem", "does not match host name \"wrong.line.test\""},
  };
  for (const TlsCase& c : cases) {
    const std::string conninfo =
        tcp_conninfo(c.host, c.hostaddr, "sslmode=verify-full sslrootcert=" + ca(c.root_certificate));
    std::string error;
    std::unique_ptr<line::LineConnection> connection = line::LineConnection::open(conninfo, error);
    if (c.refusal[0] == '\0') {
      ASSERT_NE(connection, nullptr) << conninfo << ": " << error;
      // Asks the server about this very session, so the answer shows that the open connection is
      // really encrypted.
      line::LineAnswer ssl = connection->run("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
      EXPECT_EQ(ssl.rows.text(0, 0), "t") << conninfo << ": " << ssl.error;
    } else {
      EXPECT_EQ(connection, nullptr) << conninfo;
      EXPECT_NE(error.find("line server " + std::string(c.host) + ":" + std::to_string(port)), std::string::npos)
          << conninfo << ": " << error;
      EXPECT_NE(error.find(c.refusal), std::string::npos) << conninfo << ": " << error;
    }
  }
}

// A server on another machine's address without verify-full is refused by
// the station itself: nothing of the session (its user, its database)
// reaches the peer.
TEST_F(LineTls, ANetworkedServerWithoutVerifyFullIsRefusedBeforeAnythingIsSent) {
  const std::string address = non_loopback_address();
  if (address.empty()) GTEST_SKIP() << "this machine has no address beside loopback";
  const int peer_port = free_tcp_port();
  ListeningPeer peer(address, peer_port);
  ASSERT_TRUE(peer.listening()) << address << ":" << peer_port;
  auto conninfo_for = [&](const std::string& ssl) {
    std::string info = tcp_conninfo(kServerName, address, ssl);
    // Swaps the fixture's port for the peer's. For port 40123 it replaces 11 characters: the 6 of
    // " port=" and 5 digits.
    return info.replace(info.find(" port=" + std::to_string(port)), 6 + std::to_string(port).size(),
                        " port=" + std::to_string(peer_port));
  };
  // None of these modes checks the server's name: verify-ca checks the signing authority alone,
  // require with no root certificate named asks for encryption, and prefer may fall back to plain
  // text.
  for (const std::string& ssl : std::vector<std::string>{
           "sslmode=require", "sslmode=verify-ca sslrootcert=" + ca("ca.pem"), "sslmode=disable", "sslmode=prefer"}) {
    const std::string conninfo = conninfo_for(ssl);
    std::string error;
    EXPECT_EQ(line::LineConnection::open(conninfo, error), nullptr) << conninfo;
    EXPECT_NE(error.find("line server " + std::string(kServerName) + ":" + std::to_string(peer_port) + " database " +
                         line.database() + " refused: the server is reached over the network"),
              std::string::npos)
        << error;
  }
  // Gives the peer's thread time to accept and read whatever might have been sent; without the
  // wait, a zero count could merely mean it had not looked yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(peer.bytes_heard(), 0);

  // The peer hears a connection that is let through.
  std::string error;
  EXPECT_EQ(line::LineConnection::open(conninfo_for("sslmode=verify-full sslrootcert=" + ca("ca.pem")), error),
            nullptr);
  // Shows that the zero above means silence and not a deaf peer. The open still fails, since the
  // peer hangs up without answering.
  EXPECT_GT(peer.bytes_heard(), 0) << error;
}

}  // namespace
}  // namespace burnbox::testing
