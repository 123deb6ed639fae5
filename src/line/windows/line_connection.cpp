#include "line/line_connection.h"

#include <utility>

// The Windows build has no PostgreSQL client yet: every connection is
// refused, so that a station of a line takes no value and burns no camera
// (the line's jobs refuse before the camera is written).
namespace burnbox::line {

LineRows::LineRows(pg_result* result) : result_(result) {}
LineRows::~LineRows() = default;
LineRows::LineRows(LineRows&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
LineRows& LineRows::operator=(LineRows&& other) noexcept {
  result_ = std::exchange(other.result_, nullptr);
  return *this;
}
int LineRows::size() const { return 0; }
bool LineRows::null(int, int) const { return true; }
std::string LineRows::text(int, int) const { return {}; }

std::string describe_server(const std::string&) { return "line server"; }

LineConnection::LineConnection(pg_conn* conn) : conn_(conn) {}
LineConnection::~LineConnection() = default;

std::unique_ptr<LineConnection> LineConnection::open(const std::string& conninfo, std::string& error) {
  error = describe_server(conninfo) + ": this Windows build cannot reach a line server yet";
  return nullptr;
}

LineAnswer LineConnection::run(const std::string&, const std::vector<Parameter>&) {
  LineAnswer answer;
  answer.error = name_ + ": not connected";
  answer.lost = true;
  return answer;
}
LineAnswer LineConnection::run_script(const std::string& sql) { return run(sql); }
void LineConnection::send_and_drop(const std::string&) {}
bool LineConnection::broken() const { return true; }

}  // namespace burnbox::line
