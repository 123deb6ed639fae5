#include "history/job_owner.h"

#include <gtest/gtest.h>

#include <string>

namespace burnbox::history {
namespace {

// The running process owns its jobs; an owner that differs from it in any
// part (a reused process id with another start, another boot or system) is
// a process that no longer runs.
TEST(JobOwner, ThisProcessRunsAndAnOwnerDifferingInAnyPartDoesNot) {
  const std::string owner = this_process_owner();
  EXPECT_TRUE(owner_alive(owner)) << owner;
  const size_t pid_at = owner.find(' ');
  const size_t start_at = owner.rfind(' ');
  ASSERT_NE(pid_at, std::string::npos);
  ASSERT_LT(pid_at, start_at);
  const std::string others[] = {
      owner.substr(0, start_at + 1) + "1" + owner.substr(start_at + 1),
      "x" + owner,
      owner.substr(0, pid_at + 1) + "0" + owner.substr(start_at),
      owner.substr(0, start_at),
      "",
  };
  for (const std::string& other : others) EXPECT_FALSE(owner_alive(other)) << other;
}

}  // namespace
}  // namespace burnbox::history
