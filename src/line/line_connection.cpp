#include "line/line_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <utility>

#include "line/connection_policy.h"

namespace burnbox::line {
namespace {

using Clock = std::chrono::steady_clock;

// An answer may take the server's statement timeout and a little more for
// the way back.
constexpr std::chrono::seconds kAnswerSlack{3};

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

ConnectionOptions resolved_options(PGconn* conn) {
  ConnectionOptions options;
  PQconninfoOption* all = PQconninfo(conn);
  if (all == nullptr) return options;
  for (PQconninfoOption* o = all; o->keyword != nullptr; ++o) {
    if (o->val != nullptr && o->val[0] != '\0') options[o->keyword] = o->val;
  }
  PQconninfoFree(all);
  return options;
}

std::string server_name(const std::string& host, const std::string& port, const std::string& db) {
  std::string name = "line server " + (host.empty() ? std::string("(default socket)") : host);
  if (!port.empty()) name += ":" + port;
  if (!db.empty()) name += " database " + db;
  return name;
}

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

LineRows::LineRows(pg_result* result) : result_(result) {}
LineRows::~LineRows() {
  if (result_ != nullptr) PQclear(result_);
}
LineRows::LineRows(LineRows&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
LineRows& LineRows::operator=(LineRows&& other) noexcept {
  if (this != &other) {
    if (result_ != nullptr) PQclear(result_);
    result_ = std::exchange(other.result_, nullptr);
  }
  return *this;
}
int LineRows::size() const { return result_ == nullptr ? 0 : PQntuples(result_); }
bool LineRows::null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
std::string LineRows::text(int row, int column) const {
  if (result_ == nullptr || row >= size() || column >= PQnfields(result_)) return {};
  return PQgetvalue(result_, row, column);
}

std::string describe_server(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    if (error != nullptr) PQfreemem(error);
    return "line server (unreadable connection string)";
  }
  std::string host, port, db, service;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    const std::string key = o->keyword;
    if (key == "host") host = o->val;
    if (key == "port") port = o->val;
    if (key == "dbname") db = o->val;
    if (key == "service") service = o->val;
  }
  PQconninfoFree(options);
  if (!service.empty() && host.empty()) return "line server of service " + service;
  return server_name(host, port, db);
}

LineConnection::LineConnection(pg_conn* conn) : conn_(conn) {
  name_ = server_name(PQhost(conn) != nullptr ? PQhost(conn) : "", PQport(conn) != nullptr ? PQport(conn) : "",
                      PQdb(conn) != nullptr ? PQdb(conn) : "");
}

LineConnection::~LineConnection() {
  if (conn_ != nullptr) PQfinish(conn_);
}

std::unique_ptr<LineConnection> LineConnection::open(const std::string& conninfo, std::string& error) {
  const std::string timeout = std::to_string(kConnectTimeout.count());
  const char* keywords[] = {"application_name", "dbname", "connect_timeout", nullptr};
  const char* values[] = {"burnbox", conninfo.c_str(), timeout.c_str(), nullptr};
  // Starting resolves the service file and the environment and at most
  // begins the socket's connect: nothing secret has gone out yet.
  PGconn* conn = PQconnectStartParams(keywords, values, 1);
  if (conn == nullptr) {
    error = describe_server(conninfo) + ": out of memory";
    return nullptr;
  }
  std::unique_ptr<LineConnection> line(new LineConnection(conn));
  if (PQstatus(conn) == CONNECTION_BAD) {
    error = line->name() + ": " + trimmed(PQerrorMessage(conn));
    return nullptr;
  }
  if (std::string refused = refuse_connection(resolved_options(conn)); !refused.empty()) {
    error = line->name() + " refused: " + refused;
    return nullptr;
  }
  const Clock::time_point deadline = Clock::now() + kConnectTimeout;
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  while (state != PGRES_POLLING_OK) {
    if (state == PGRES_POLLING_FAILED) {
      error = line->name() + ": " + trimmed(PQerrorMessage(conn));
      return nullptr;
    }
    if (!line->wait_socket(state == PGRES_POLLING_WRITING, deadline)) {
      error = line->name() + ": no answer within " + timeout + " s";
      return nullptr;
    }
    state = PQconnectPoll(conn);
  }
  line->name_ = server_name(PQhost(conn), PQport(conn), PQdb(conn));
  if (std::string refused = line->check_durability(); !refused.empty()) {
    error = line->name() + " refused: " + refused;
    return nullptr;
  }
  return line;
}

// Sets this session's timeouts and refuses a server that may lose a
// commit it confirmed: a serial number confirmed and then lost would be
// handed out again.
std::string LineConnection::check_durability() {
  const std::string statement_ms = std::to_string(std::chrono::milliseconds(kStatementTimeout).count());
  const std::string lock_ms = std::to_string(std::chrono::milliseconds(kLockTimeout).count());
  LineAnswer answer =
      run("SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, false), "
          "current_setting('fsync'), current_setting('synchronous_commit')",
          {statement_ms, lock_ms});
  if (!answer.ok()) return answer.error;
  if (answer.rows.text(0, 2) != "on") return "it runs with fsync off, so a confirmed serial number may be lost";
  if (answer.rows.text(0, 3) == "off")
    return "it runs with synchronous_commit off, so a confirmed serial number may be lost";
  return {};
}

bool LineConnection::wait_socket(bool for_write, Clock::time_point deadline) {
  const int socket = PQsocket(conn_);
  if (socket < 0) return false;
  pollfd fd{.fd = socket, .events = static_cast<short>(for_write ? POLLOUT : POLLIN), .revents = 0};
  int ready = 0;
  do {
    ready = poll(&fd, 1, milliseconds_left(deadline));
  } while (ready < 0 && errno == EINTR && Clock::now() < deadline);
  return ready > 0;
}

bool LineConnection::broken() const { return conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK; }

LineAnswer LineConnection::run(const std::string& sql, const std::vector<Parameter>& parameters) {
  std::vector<const char*> values;
  for (const Parameter& p : parameters) values.push_back(p ? p->c_str() : nullptr);
  return answer_of([&] {
    return PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0);
  });
}

LineAnswer LineConnection::run_script(const std::string& sql) {
  return answer_of([&] { return PQsendQuery(conn_, sql.c_str()); });
}

LineAnswer LineConnection::answer_of(const std::function<int()>& send) {
  LineAnswer answer;
  if (broken()) {
    answer.error = name_ + ": the connection is lost";
    answer.lost = true;
    return answer;
  }
  if (send() == 0) {
    answer.error = name_ + ": " + trimmed(PQerrorMessage(conn_));
    answer.lost = true;
    return answer;
  }
  const Clock::time_point deadline = Clock::now() + kStatementTimeout + kAnswerSlack;
  auto lose = [&](const std::string& why) {
    answer.error = name_ + ": " + why;
    answer.lost = true;
    // A late answer must not be taken for the next statement's.
    PQfinish(conn_);
    conn_ = nullptr;
    return std::move(answer);
  };
  for (int flushed = PQflush(conn_); flushed != 0; flushed = PQflush(conn_)) {
    if (flushed < 0 || !wait_socket(true, deadline)) return lose("the statement could not be sent");
  }
  // Every result of the statement (a script has one per statement), each
  // awaited without blocking past the deadline.
  for (;;) {
    while (PQisBusy(conn_) != 0) {
      if (!wait_socket(false, deadline)) return lose("no answer in time");
      if (PQconsumeInput(conn_) == 0) return lose(trimmed(PQerrorMessage(conn_)));
    }
    PGresult* result = PQgetResult(conn_);
    if (result == nullptr) break;
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && answer.error.empty()) {
      answer.error = name_ + ": " + trimmed(PQresultErrorMessage(result));
      const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
      answer.sqlstate = state != nullptr ? state : "";
      answer.lost = broken();
    }
    answer.rows = LineRows(result);
  }
  return answer;
}

void LineConnection::send_and_drop(const std::string& sql) {
  if (conn_ == nullptr) return;
  if (PQsendQuery(conn_, sql.c_str()) != 0) {
    const Clock::time_point deadline = Clock::now() + kStatementTimeout;
    while (PQflush(conn_) > 0 && wait_socket(true, deadline)) {
    }
  }
  PQfinish(conn_);
  conn_ = nullptr;
}

}  // namespace burnbox::line
