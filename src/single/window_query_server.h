#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// The window messages another program may send to the running
// single-camera window (WM_APP + 1 to + 3), carried over a local socket in
// the user's private runtime folder. A request is the message number as a
// line of text ("0x8001" or "32769"); the answer is the window's return value
// as a decimal line. Only processes of the same user are answered.
namespace burnbox::single {

// The socket of the first running window; a second instance uses
// "burnbox-PID.sock" beside it.
std::filesystem::path window_socket_path();

class WindowQueryServer {
 public:
  // Called on the server's thread; returns the answer, or nullopt when the
  // window cannot answer (it has closed).
  using Answerer = std::function<std::optional<int>(int message)>;

  // Listens at `path` (or, when a live window holds it, at the per-process
  // name beside it). Null with `error` set when no socket could be made.
  static std::unique_ptr<WindowQueryServer> start(const std::filesystem::path& path, Answerer answerer,
                                                  std::string& error);
  ~WindowQueryServer();
  WindowQueryServer(const WindowQueryServer&) = delete;
  WindowQueryServer& operator=(const WindowQueryServer&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  WindowQueryServer(int listen_fd, int wake_fd, std::filesystem::path path, Answerer answerer);
  void serve();
  void reap_finished_clients();
  void answer_one(int fd);

  // A client being answered on its own thread; only the server's thread
  // starts and reaps them.
  struct Client {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  int listen_fd_;
  int wake_fd_;
  std::filesystem::path path_;
  Answerer answerer_;
  std::thread thread_;
  std::list<Client> clients_;
};

// Sends `message` to the window listening at `socket`; its answer, or
// nullopt with `error` set.
std::optional<int> ask_window(const std::filesystem::path& socket, int message, std::string& error);

// "0x8001", "8001h"-free forms: hexadecimal with 0x, else decimal.
std::optional<int> parse_message_number(const std::string& text);

}  // namespace burnbox::single
