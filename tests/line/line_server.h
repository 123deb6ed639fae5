#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "line/line_connection.h"
#include "line/line_schema.h"
#include "support/test_env.h"

// A line on the throwaway server of scripts/with-postgres.sh: a database of
// its own per test, its schema made by the administrator's role, and
// station roles in the stations' group. Tests skip without a server.
namespace burnbox::testing {

class LineDatabase {
 public:
  // On the shared server, or on the one `server` names ("host=F port=N").
  explicit LineDatabase(std::string server = {});

  // A server is given (the tests run under scripts/with-postgres.sh).
  static bool available();
  static constexpr const char* kSkipReason = "no PostgreSQL server given: run under scripts/with-postgres.sh";

  // Creates the database and the line's schema in it (of an older version
  // for a test of its migration).
  void create(int schema_version = line::kLineSchemaVersion);
  ~LineDatabase();

  // The administrator's connection string and connection.
  std::string admin_conninfo() const;
  line::LineConnection& admin();
  // Opens the administrator's connection again (after a server restart).
  void reconnect_admin();
  // A new login role in the stations' group, and its connection string.
  std::string station_conninfo(const std::string& station);
  // The login role station_conninfo() made last.
  const std::string& last_role() const { return roles_.back(); }
  const std::string& database() const { return database_; }
  // Makes a counter as --line-import would.
  void add_counter(const std::string& rule, const std::string& marker, const std::string& value,
                   const std::string& type = "decimal");
  // The first value of the first row of `sql`, run by the administrator.
  std::string admin_value(const std::string& sql);
  // The administrator's connection to the server's "postgres" database.
  std::unique_ptr<line::LineConnection> server_admin() const;

 private:
  std::string connection_to(const std::string& database, const std::string& user = {}) const;

  std::string server_;
  std::string database_;
  std::unique_ptr<line::LineConnection> admin_;
  std::vector<std::string> roles_;
};

class LineServerTest : public EnvTest {
 protected:
  void SetUp() override {
    if (!LineDatabase::available()) GTEST_SKIP() << LineDatabase::kSkipReason;
    line.create();
  }

  std::string admin_conninfo() const { return line.admin_conninfo(); }
  line::LineConnection& admin() { return line.admin(); }
  std::string station_conninfo(const std::string& station) { return line.station_conninfo(station); }
  void add_counter(const std::string& rule, const std::string& marker, const std::string& value,
                   const std::string& type = "decimal") {
    line.add_counter(rule, marker, value, type);
  }
  std::string admin_value(const std::string& sql) { return line.admin_value(sql); }

  LineDatabase line;
};

}  // namespace burnbox::testing
