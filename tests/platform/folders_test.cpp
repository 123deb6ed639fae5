#include "platform/folders.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "support/test_env.h"

namespace burnbox::platform {
namespace {

namespace fs = std::filesystem;
using testing::EnvTest;
using testing::TestEnv;

TEST_F(EnvTest, PrivateFoldersLiveInTheUsersRuntimeFolder) {
  EXPECT_EQ(temp_folder(), env.runtime() / "burnbox");
  EXPECT_EQ(fs::status(temp_folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(config_folder(), env.config() / "burnbox");
  EXPECT_TRUE(fs::is_directory(env.config() / "burnbox"));
  // A relative XDG folder would depend on the working folder: it is ignored.
  const char* home = std::getenv("HOME");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  std::string saved_home = home != nullptr ? home : "";
  ::setenv("HOME", env.root().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(config_folder(), env.root() / ".config" / "burnbox");
  ::setenv("HOME", saved_home.c_str(), 1);
}

// An installed program's folder is no place for a station's files.
TEST_F(EnvTest, SystemFoldersAreThoseUnderUsrOrNotWritable) {
  struct Case {
    fs::path folder;
    bool system;
  };
  const Case cases[] = {
      {"/usr", true},           {"/usr/bin", true},
      {"/usr/local/bin", true}, {"/usr/bin/../lib", true},
      {env.home(), false},      {env.root() / "missing", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_system_folder(c.folder), c.system) << c.folder;
  // The test programs run from the build folder, which is no system folder.
  ::unsetenv("BURNBOX_HOME");
  EXPECT_EQ(program_folder_problem(), "");
}

// A private folder that another account made, or that others may write, may
// hold their files: it is refused, named, and never repaired.
TEST_F(EnvTest, APrivateFolderThatIsNotTheUsersAloneIsRefused) {
  const fs::path folder = env.runtime() / "burnbox";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* said;
  };
  const Case cases[] = {
      {"another user's", [&] { ASSERT_EQ(::chown(temp_folder().c_str(), 12345, 12345), 0); },
       "belongs to another user (uid 12345"},
      {"open to others", [&] { fs::permissions(temp_folder(), fs::perms::owner_all | fs::perms::others_all); },
       "is open to other users (mode 0707"},
      {"a link",
       [&] {
         fs::create_directories(env.root() / "elsewhere");
         fs::create_directory_symlink(env.root() / "elsewhere", folder);
       },
       "is a symbolic link"},
      {"a file", [&] { env.write_file("runtime/burnbox", ""); }, "is not a folder"},
  };
  for (const Case& c : cases) {
    // Only root gives a folder away (the tests run as root).
    if (c.what == std::string("another user's") && ::geteuid() != 0) continue;
    fs::remove_all(folder);
    c.make();
    const std::string problem = check_private_folders();
    EXPECT_NE(problem.find("the private folder " + folder.string() + " " + c.said), std::string::npos)
        << c.what << ": " << problem;
    EXPECT_EQ(open_in_temp_folder("burn_log.txt", O_WRONLY | O_CREAT | O_APPEND), -1) << c.what;
    EXPECT_FALSE(replace_private_file(folder / "AVSN.bin", "planted?")) << c.what;
  }
  fs::remove_all(folder);
  EXPECT_EQ(check_private_folders(), "");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A link planted in the private folder is not followed: the file it points
// to is neither appended to nor replaced.
TEST_F(EnvTest, FilesOfThePrivateFolderAreNotOpenedThroughLinks) {
  const fs::path victim = env.write_file("victim.txt", "theirs");
  const fs::path folder = temp_folder();
  fs::create_symlink(victim, folder / "burn_log.txt");
  fs::create_symlink(victim, folder / "AVSN.bin");
  EXPECT_EQ(open_in_temp_folder("burn_log.txt", O_WRONLY | O_CREAT | O_APPEND), -1);
  EXPECT_EQ(errno, ELOOP);
  ASSERT_TRUE(replace_private_file(folder / "AVSN.bin", "ours"));
  EXPECT_FALSE(fs::is_symlink(folder / "AVSN.bin"));
  EXPECT_EQ(TestEnv::read_file(folder / "AVSN.bin"), "ours");
  EXPECT_EQ(fs::status(folder / "AVSN.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(TestEnv::read_file(victim), "theirs");
  const int fd = open_in_temp_folder("StressTest.txt", O_WRONLY | O_CREAT | O_APPEND);
  EXPECT_GE(fd, 0);
  ::close(fd);
}

TEST_F(EnvTest, ReplacedFileKeepsItsModeAndItsLink) {
  fs::path real = env.write_file("shared/setting.ini", "old");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::path link = env.home() / "setting.ini";
  fs::create_symlink(real, link);
  // Renaming a temporary onto the link's own path would turn the link into a plain file, so the
  // link has to be followed to its target first.
  ASSERT_TRUE(replace_file_atomically(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(TestEnv::read_file(real), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A process killed between creating its temporary and renaming it leaves the
// temporary behind; the next replace of the same file removes those that
// nobody has written for a while, and nothing else.
TEST_F(EnvTest, ReplaceRemovesItsFilesStaleTemporariesOnly) {
  const fs::path file = env.write_file("home/iSerialNumber.txt", "****\r\n0001\r\n");
  const auto stale = fs::file_time_type::clock::now() - std::chrono::hours(24);
  struct Planted {
    const char* name;
    bool old;
    bool removed;
  };
  // A temporary is a dot, the file's name, another dot and exactly six letters or digits. The old
  // names that must stay each break one part: five or seven characters, a hyphen, no leading dot,
  // or another file's name.
  const Planted planted[] = {
      {".iSerialNumber.txt.a1B2c3", true, true},   {".iSerialNumber.txt.ZZZZZZ", true, true},
      {".iSerialNumber.txt.q9w8e7", false, false},  // another process is writing it now
      {".iSerialNumber.txt.lock", true, false},    {".iSerialNumber.txt.a1B2c", true, false},
      {".iSerialNumber.txt.a1B2c3d", true, false}, {".iSerialNumber.txt.a1-2c3", true, false},
      {"iSerialNumber.txt.a1B2c3", true, false},   {".iProduct.txt.a1B2c3", true, false},
      {".iSerialNumber.txt.tmp1234", true, false},
  };
  for (const Planted& p : planted) {
    fs::path path = env.write_file(fs::path("home") / p.name, "half");
    // Set after the write, which itself stamps the file with the current time.
    if (p.old) fs::last_write_time(path, stale);
  }
  // Name and age both match here, but it is a folder, so it must stay.
  fs::create_directory(env.home() / ".iSerialNumber.txt.b1B2c3");
  fs::last_write_time(env.home() / ".iSerialNumber.txt.b1B2c3", stale);

  ASSERT_TRUE(replace_file_atomically(file, "****\r\n0002\r\n"));
  EXPECT_EQ(TestEnv::read_file(file), "****\r\n0002\r\n");
  for (const Planted& p : planted) EXPECT_EQ(fs::exists(env.home() / p.name), !p.removed) << p.name;
  EXPECT_TRUE(fs::is_directory(env.home() / ".iSerialNumber.txt.b1B2c3"));
}

}  // namespace
}  // namespace burnbox::platform
