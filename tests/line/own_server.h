#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// A PostgreSQL server of the test's own, for tests that kill, restart or
// configure it (the shared server of scripts/with-postgres.sh serves every
// other test at the same time): initdb into a folder of the test, the
// server on a Unix socket there and on TCP where asked, its role
// "postgres" trusted. Stopped and removed with the object.
namespace burnbox::testing {

class OwnServer {
 public:
  explicit OwnServer(const std::filesystem::path& folder);
  ~OwnServer();
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  // initdb; false with the reason in `error`.
  bool make(std::string& error);
  // Starts the server with these "-c NAME=VALUE" settings beside its socket
  // folder (no TCP unless listen_addresses is among them) and waits until
  // it takes connections. False with its log in `error`.
  bool start(const std::vector<std::string>& settings, std::string& error);
  // SIGKILLs the server and every process it started, as a power cut would
  // end them, and waits until they are gone.
  void kill_all();
  // The folder of its Unix socket (a libpq host).
  const std::filesystem::path& socket_folder() const { return folder_; }
  std::filesystem::path data_folder() const { return folder_ / "data"; }
  // Runs `command` as the server's owner; its exit code.
  int run_as_owner(const std::string& command, std::string* output = nullptr) const;
  // Gives a file or folder to the server's owner.
  void give_to_owner(const std::filesystem::path& path) const;

 private:
  pid_t postmaster_pid() const;
  void stop();

  std::filesystem::path folder_;
  std::filesystem::path binaries_;
  std::vector<std::string> settings_;
  bool started_ = false;
};

// A free TCP port on loopback, for a server to listen on.
int free_tcp_port();

}  // namespace burnbox::testing
