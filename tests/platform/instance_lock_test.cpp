/*
 * Checks that a holder of the instance lock learns whether another one already lives, within one
 * process and across two. A later holder joins the lock, so it stays taken until the last one is
 * gone.
 */
#include "platform/instance_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/folders.h"
#include "support/test_env.h"

namespace burnbox::platform {
namespace {

using testing::EnvTest;

TEST_F(EnvTest, SecondHolderLearnsThatAnInstanceRuns) {
  // The optional lets the test end this holder's life with reset() in mid-test.
  std::optional<InstanceLock> first(std::in_place);
  ASSERT_TRUE(first->held());
  EXPECT_FALSE(first->another_instance_runs());
  EXPECT_TRUE(std::filesystem::exists(runtime_folder() / "{A918A806-54BF-4d76-9A9B-04D337529252}.lock"));

  std::optional<InstanceLock> second(std::in_place);
  EXPECT_TRUE(second->another_instance_runs());
  // Like a named mutex, the lock exists while any holder lives.
  first.reset();
  // This temporary is destroyed at the end of the statement, so it does not count as a holder in
  // the checks below.
  EXPECT_TRUE(InstanceLock().another_instance_runs());
  second.reset();
  EXPECT_FALSE(InstanceLock().another_instance_runs());
  EXPECT_FALSE(InstanceLock("other instance").another_instance_runs());
}

TEST_F(EnvTest, LockOfAnotherProcessIsSeenAndReleasedWhenItEnds) {
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock lock;
    char answer = lock.another_instance_runs() ? 'y' : 'n';
    (void)!::write(from_child[1], &answer, 1);
    char go = 0;
    (void)!::read(to_child[0], &go, 1);
    ::_exit(0);  // no destructor: the kernel must release the lock
  }
  char answer = 0;
  // The child answers only after it has taken its lock, so this read makes sure the lock is held
  // before the parent looks.
  ASSERT_EQ(::read(from_child[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'n');
  EXPECT_TRUE(InstanceLock().another_instance_runs());
  ASSERT_EQ(::write(to_child[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(InstanceLock().another_instance_runs());
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
}

}  // namespace
}  // namespace burnbox::platform
