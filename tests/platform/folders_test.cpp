/*
 * Checks where the program's private folders lie and how a file is replaced in one step. The
 * replacement has to keep the target's permissions, write through a symbolic link and clear away
 * old temporaries of the same file. The tests work in the fixture's own folders and compare what
 * is on disk afterwards.
 */
#include "platform/folders.h"

#include <stdlib.h>

#include <chrono>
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
