#include "single/job_rule_values.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "rules/rule_file_lock.h"
#include "support/test_env.h"

namespace burnbox::single {
namespace {

using burnbox::testing::EnvTest;

// Whether another holder could take the rule file's lock now, asked
// without waiting for it.
bool lock_is_free(const std::string& rule_file) {
  const int fd = ::open(rules::RuleFileLock::lock_path(rule_file).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
#ifdef _WIN32
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
#else
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  const bool free = ::fcntl(fd, F_OFD_SETLK, &request) == 0;
#endif
  ::close(fd);
  return free;
}

class JobRuleValuesTest : public EnvTest {
 protected:
  void SetUp() override {
    env.write_file("home/iSerialNumber.txt", "SN****\r\nSN0007\r\n");
    rules[config::StringKind::kSerialNumber] = {
        .burn = 1, .auto_plus = 1, .rule_type = config::RuleType::kDecimal, .file = "iSerialNumber.txt"};
  }
  config::StringRuleSet rules;
  std::string log;
  JobRuleValues values{[this](const std::string& text) { log += text; },
                       [](config::StringKind, const config::StringRule&, const std::string&) {}};
};

// A job whose value did not fit its slot is refused: its rule file is
// unlocked and unchanged, and the window's next job takes the same value.
TEST_F(JobRuleValuesTest, AValueThatDidNotFitItsSlotLeavesItsFileFreeForTheNextJob) {
  values.begin(rules, false, nullptr);
  ASSERT_EQ(values.take(image::kSerialString), "SN0007") << log;
  EXPECT_FALSE(lock_is_free("iSerialNumber.txt")) << "a value being taken holds its file";
  values.drop_unspent();  // the refused job's end
  EXPECT_TRUE(lock_is_free("iSerialNumber.txt")) << "the refused job still locks its rule file";

  values.begin(rules, false, nullptr);
  const std::optional<std::string> value = values.take(image::kSerialString);
  ASSERT_EQ(value, "SN0007") << log;
  ASSERT_TRUE(values.placed(image::kSerialString, *value));
  EXPECT_TRUE(values.spend()) << log;
  EXPECT_EQ(burnbox::testing::TestEnv::read_file(env.home() / "iSerialNumber.txt"), "SN****\r\nSN0008\r\n");
}

}  // namespace
}  // namespace burnbox::single
