#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "line/line_connection.h"
#include "support/test_env.h"

// A line on the throwaway server of scripts/with-postgres.sh: a database of
// its own per test, its schema made by the administrator's role, and
// station roles in the stations' group. Tests skip without a server.
namespace burnbox::testing {

class LineServerTest : public EnvTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The administrator's connection string and connection.
  std::string admin_conninfo() const;
  line::LineConnection& admin();
  // A login role in the stations' group, and its connection string.
  std::string station_conninfo(const std::string& station);
  // Makes a counter as --line-import would.
  void add_counter(const std::string& rule, const std::string& marker, const std::string& value,
                   const std::string& type = "decimal");
  // One value of the first row of `sql`, run by the administrator.
  std::string admin_value(const std::string& sql);

  std::string database;

 private:
  std::unique_ptr<line::LineConnection> admin_;
  std::vector<std::string> roles_;
};

}  // namespace burnbox::testing
