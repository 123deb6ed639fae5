#include "platform/folders.h"

#include <stdlib.h>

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
  ASSERT_TRUE(replace_file_atomically(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(TestEnv::read_file(real), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace burnbox::platform
