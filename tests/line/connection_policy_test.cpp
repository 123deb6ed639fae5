#include "line/connection_policy.h"

#include <gtest/gtest.h>

#include "line/line_settings.h"
#include "support/test_env.h"

namespace burnbox::testing {
namespace {

struct PolicyCase {
  line::ConnectionOptions options;
  bool refused;
};

TEST(ConnectionPolicy, NetworkHostsNeedTheirCertificateCheckedAndPasswordsAreNeverTaken) {
  const std::vector<PolicyCase> cases = {
      {{}, false},
      {{{"host", "/run/postgresql"}}, false},
      {{{"host", "@abstract"}}, false},
      {{{"host", "localhost"}}, false},
      {{{"host", "127.0.0.1"}}, false},
      {{{"host", "127.8.9.1"}}, false},
      {{{"host", "::1"}}, false},
      {{{"host", "db.line.example"}}, true},
      {{{"host", "db.line.example"}, {"sslmode", "require"}}, true},
      {{{"host", "db.line.example"}, {"sslmode", "verify-ca"}}, true},
      {{{"host", "db.line.example"}, {"sslmode", "verify-full"}}, false},
      {{{"host", "localhost,db.line.example"}}, true},
      {{{"host", "localhost"}, {"hostaddr", "10.0.0.5"}}, true},
      {{{"host", "db.line.example"}, {"hostaddr", "127.0.0.1"}}, false},
      {{{"host", "128.0.0.1"}}, true},
      {{{"host", "/run/postgresql"}, {"password", "x"}}, true},
      {{{"host", "db.line.example"}, {"sslmode", "verify-full"}, {"password", "x"}}, true},
  };
  for (const PolicyCase& c : cases) {
    std::string text;
    for (const auto& [key, value] : c.options) text += key + "=" + value + " ";
    EXPECT_EQ(!line::refuse_connection(c.options).empty(), c.refused) << text;
  }
}

struct SettingsCase {
  const char* section;
  bool line_mode;
  const char* error;  // part of the error, or "" for none
};

TEST_F(EnvTest, TheLineSectionIsReadAndAConnectionWithAPasswordIsRefusedWithoutRepeatingIt) {
  const std::vector<SettingsCase> cases = {
      {"[STRING]\nRuleType=1\n", false, ""},
      {"[LINE]\nConnection=service=line\nStation=bench-3\n", true, ""},
      {"[LINE]\nStation=bench-3\n", true, "has no Connection"},
      {"[LINE]\nConnection=host=/run/pg\n", true, "has no Station"},
      {"[LINE]\nConnection=host=/run/pg password=hunter2\nStation=s\n", true, "carries a password"},
      {"[LINE]\nConnection=postgresql://st:hunter2@localhost/line\nStation=s\n", true, "carries a password"},
  };
  for (const SettingsCase& c : cases) {
    const auto file = env.write_file("setting.ini", c.section);
    const line::LineSettingsRead read = line::read_line_settings(file);
    EXPECT_EQ(read.settings.has_value(), c.line_mode) << c.section;
    if (c.error[0] == '\0') {
      EXPECT_EQ(read.error, "") << c.section;
    } else {
      EXPECT_NE(read.error.find(c.error), std::string::npos) << c.section << read.error;
    }
    EXPECT_EQ(read.error.find("hunter2"), std::string::npos);
  }
}

}  // namespace
}  // namespace burnbox::testing
