#include "line/line_server.h"

#include <unistd.h>

#include <cstdlib>

#include "base/discard.h"
#include "line/line_schema.h"

namespace burnbox::testing {
namespace {

std::string socket_folder() {
  const char* host = std::getenv("PGHOST");
  return host != nullptr ? host : "";
}

std::string unique_name(const std::string& prefix) {
  static int made = 0;
  return prefix + std::to_string(getpid()) + "_" + std::to_string(++made);
}

std::unique_ptr<line::LineConnection> must_connect(const std::string& conninfo) {
  std::string error;
  std::unique_ptr<line::LineConnection> c = line::LineConnection::open(conninfo, error);
  EXPECT_NE(c, nullptr) << error;
  return c;
}

}  // namespace

LineDatabase::LineDatabase(std::string server)
    : server_(server.empty() ? "host=" + socket_folder() : std::move(server)) {}

std::string LineDatabase::connection_to(const std::string& database, const std::string& user) const {
  std::string info = server_ + " dbname=" + database;
  if (!user.empty()) info += " user=" + user;
  return info;
}

std::unique_ptr<line::LineConnection> LineDatabase::server_admin() const {
  return must_connect(connection_to("postgres"));
}

bool LineDatabase::available() {
  return std::getenv("BURNBOX_LINE_TEST_SERVER") != nullptr && !socket_folder().empty();
}

void LineDatabase::create(int schema_version) {
  const std::string name = unique_name("burnbox_line_");
  {
    std::unique_ptr<line::LineConnection> server = server_admin();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->run_script("CREATE DATABASE " + name).ok());
  }
  database_ = name;
  admin_ = must_connect(admin_conninfo());
  ASSERT_NE(admin_, nullptr);
  ASSERT_EQ(line::init_line_schema(*admin_, schema_version), "");
}

LineDatabase::~LineDatabase() {
  if (database_.empty()) return;
  admin_.reset();
  std::unique_ptr<line::LineConnection> server = server_admin();
  if (server == nullptr) return;
  constexpr const char* kLeftBehind = "a database or role left behind is the test's own";
  discard(server->run_script("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)").ok(), kLeftBehind);
  for (const std::string& role : roles_) discard(server->run_script("DROP ROLE IF EXISTS " + role).ok(), kLeftBehind);
}

std::string LineDatabase::admin_conninfo() const { return connection_to(database_); }

line::LineConnection& LineDatabase::admin() { return *admin_; }

void LineDatabase::reconnect_admin() {
  admin_.reset();
  admin_ = must_connect(admin_conninfo());
}

std::string LineDatabase::station_conninfo(const std::string& station) {
  const std::string role = unique_name(station + "_");
  EXPECT_TRUE(admin_->run_script("CREATE ROLE " + role + " LOGIN IN ROLE burnbox_station").ok());
  roles_.push_back(role);
  return connection_to(database_, role);
}

void LineDatabase::add_counter(const std::string& rule, const std::string& marker, const std::string& value,
                               const std::string& type) {
  line::LineAnswer a = admin_->run("SELECT burnbox.import_rule($1, $2, $3, $4)", {rule, marker, value, type});
  ASSERT_TRUE(a.ok()) << a.error;
}

std::string LineDatabase::admin_value(const std::string& sql) {
  line::LineAnswer a = admin_->run(sql);
  EXPECT_TRUE(a.ok()) << a.error;
  return a.rows.text(0, 0);
}

}  // namespace burnbox::testing
