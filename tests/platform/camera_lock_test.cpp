/*
 * Checks the lock that keeps two jobs off one camera, which is known by its hub name and port
 * number. try_take() gives a lock that lasts as long as the returned object or its process, while
 * held_elsewhere() reports only locks of other processes. The second test forks a child and uses
 * one pipe in each direction to fix the order of steps.
 */
#include "platform/camera_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/folders.h"
#include "support/test_env.h"

namespace burnbox::platform {
namespace {

using testing::EnvTest;

// Within one process a camera has one job at a time; the process's own
// lock is not another process's.
TEST_F(EnvTest, OneProcessTakesACameraOnceAndKnowsItsOwnLock) {
  std::optional<CameraLock> job = CameraLock::try_take("1-1", 3);
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(std::filesystem::exists(runtime_folder() / "camera-1-1-3.lock"));
  EXPECT_FALSE(CameraLock::try_take("1-1", 3).has_value()) << "a second job on the same camera";
  EXPECT_FALSE(CameraLock::held_elsewhere("1-1", 3));
  // This lock is a temporary and is gone at the end of the statement.
  EXPECT_TRUE(CameraLock::try_take("1-1", 4).has_value()) << "another port is another camera";
  job.reset();
  EXPECT_TRUE(CameraLock::try_take("1-1", 3).has_value());
}

TEST_F(EnvTest, ACameraLockOfAnotherProcessIsSeenAndReleasedWhenItEnds) {
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lock is taken after the fork, so it belongs to the child alone.
    std::optional<CameraLock> lock = CameraLock::try_take("1-1", 2);
    char answer = lock ? 'y' : 'n';
    (void)!::write(from_child[1], &answer, 1);
    char go = 0;
    (void)!::read(to_child[0], &go, 1);
    ::_exit(0);  // no destructor: the kernel must release the lock
  }
  char answer = 0;
  // This read blocks until the child has tried the lock; without it the checks below could run too
  // early.
  ASSERT_EQ(::read(from_child[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_TRUE(CameraLock::held_elsewhere("1-1", 2));
  EXPECT_FALSE(CameraLock::try_take("1-1", 2).has_value());
  EXPECT_FALSE(CameraLock::held_elsewhere("1-1", 1));
  (void)!::write(to_child[1], "g", 1);
  // The byte just sent lets the child exit, and waitpid() returns only after it has ended, so the
  // lock must be free by then.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(CameraLock::held_elsewhere("1-1", 2));
  EXPECT_TRUE(CameraLock::try_take("1-1", 2).has_value());
}

// Hub names come from the machine: none reaches outside the runtime folder.
TEST(CameraLockFile, IsNamedAfterTheHubPortInsideTheFolder) {
  // Slashes, backslashes and ampersands become underscores while dots stay, so ../../etc/x turns
  // into one plain file name. An empty hub name becomes a single underscore.
  const std::pair<std::pair<std::string, int>, std::string> cases[] = {
      {{"1-1", 3}, "camera-1-1-3.lock"},
      {{"../../etc/x", 1}, "camera-.._.._etc_x-1.lock"},
      {{"", 2}, "camera-_-2.lock"},
      {{"USB\\VID_1B3E&PID_0808\\5&7E12F6C3&0&1", 1}, "camera-USB_VID_1B3E_PID_0808_5_7E12F6C3_0_1-1.lock"},
  };
  for (const auto& [place, name] : cases) EXPECT_EQ(CameraLock::file_name(place.first, place.second), name);
}

}  // namespace
}  // namespace burnbox::platform
