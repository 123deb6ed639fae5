#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

// One connection to the line's PostgreSQL server. Every statement goes with
// its values as parameters, never spliced into its text. Every wait is
// bounded: the connection by a deadline of its own, each statement by the
// server's statement and lock timeouts and by a deadline on the answer.
namespace burnbox::line {

// How long the connection and one statement may take.
inline constexpr std::chrono::seconds kConnectTimeout{5};
inline constexpr std::chrono::seconds kStatementTimeout{5};
inline constexpr std::chrono::seconds kLockTimeout{3};

using Parameter = std::optional<std::string>;  // nullopt: SQL NULL

// The rows of one answer, as text.
class LineRows {
 public:
  LineRows() = default;
  explicit LineRows(pg_result* result);
  ~LineRows();
  LineRows(LineRows&& other) noexcept;
  LineRows& operator=(LineRows&& other) noexcept;
  LineRows(const LineRows&) = delete;
  LineRows& operator=(const LineRows&) = delete;

  int size() const;
  bool null(int row, int column) const;
  std::string text(int row, int column) const;

 private:
  pg_result* result_ = nullptr;
};

// What a statement gave: its rows, or why it failed. `lost` tells a
// connection that broke or an answer that did not come (the statement may
// or may not have run) from an error the server answered.
struct LineAnswer {
  LineRows rows;
  std::string error;
  std::string sqlstate;
  bool lost = false;
  bool ok() const { return error.empty(); }
};

class LineConnection {
 public:
  // Connects with `conninfo` (a libpq connection string or "service=NAME").
  // Refuses, before any secret can reach the peer, a connection that
  // carries a password or that would reach a host other than a Unix socket
  // or loopback without sslmode=verify-full; and, once connected, a server
  // that does not sync its commits. nullptr with the reason in `error`,
  // which names the server.
  static std::unique_ptr<LineConnection> open(const std::string& conninfo, std::string& error);
  ~LineConnection();
  LineConnection(const LineConnection&) = delete;
  LineConnection& operator=(const LineConnection&) = delete;

  LineAnswer run(const std::string& sql, const std::vector<Parameter>& parameters = {});
  // A fixed script of several statements, without parameters.
  LineAnswer run_script(const std::string& sql);
  // Sends `sql` and closes the connection without reading the answer: the
  // server runs it, the client never learns how it ended.
  void send_and_drop(const std::string& sql);
  bool broken() const;
  // "line server /run/pg:5432 database line"
  const std::string& name() const { return name_; }

 private:
  explicit LineConnection(pg_conn* conn);
  LineAnswer answer_of(const std::function<int()>& send);
  bool wait_socket(bool for_write, std::chrono::steady_clock::time_point deadline);
  std::string check_durability();

  pg_conn* conn_ = nullptr;
  std::string name_;
};

// "line server HOST:PORT database DB" from a connection string, for
// messages about a connection that could not be made.
std::string describe_server(const std::string& conninfo);

}  // namespace burnbox::line
