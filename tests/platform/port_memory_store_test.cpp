/*
 * Checks the file that keeps remembered ports between runs: its place, its text, and what load and
 * save do at the limits. A saved count decides how many numbered entries are read back, whatever
 * else the file holds.
 */
#include "platform/port_memory_store.h"

#include <vector>

#include "support/test_env.h"

namespace burnbox::platform {
namespace {

using testing::EnvTest;
using testing::TestEnv;

TEST_F(EnvTest, PortMemoryRoundTripsThroughTheUsersConfigFile) {
  PortMemoryStore store;
  EXPECT_EQ(store.file(), env.config() / "burnbox" / "AV_BBX-MULTI.ini");
  // No value means nothing was ever saved, which differs from the 0 that saving an empty list
  // gives below.
  EXPECT_EQ(store.saved_count(), std::nullopt);
  EXPECT_TRUE(store.load().empty());

  // The blanks around the last name would be lost in plain ini text, so it is written in quotes.
  const std::vector<RememberedPort> ports = {{"1-1", 1}, {"1-1", 2}, {"Hub A", 3}, {" spaced ", 4}};
  ASSERT_TRUE(store.save(ports));
  EXPECT_EQ(store.saved_count(), 4u);
  EXPECT_EQ(PortMemoryStore().load(), ports);
  std::string text = TestEnv::read_file(store.file());
  for (const char* line : {"SavedCount=4", "01-HubName=1-1", "02-RealNum=2", "04-HubName=\" spaced \""}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }

  // Fewer ports: the count shrinks, later entries are neither read nor deleted.
  ASSERT_TRUE(store.save(std::vector<RememberedPort>{{"2-3", 7}}));
  EXPECT_EQ(store.load(), (std::vector<RememberedPort>{{"2-3", 7}}));
  EXPECT_NE(TestEnv::read_file(store.file()).find("03-HubName=Hub A"), std::string::npos);
  ASSERT_TRUE(store.save({}));
  EXPECT_EQ(store.saved_count(), 0u);
  EXPECT_TRUE(store.load().empty());
}

TEST_F(EnvTest, PortMemoryNeverReadsMoreThanEightEntries) {
  std::string text = "[AV_BBX-MULTI]\nSavedCount=12\n";
  for (int entry = 1; entry <= 12; ++entry) {
    text += hub_name_value(static_cast<size_t>(entry)) + "=1-" + std::to_string(entry) + "\n";
  }
  PortMemoryStore store(env.write_file("memory.ini", text));
  std::vector<RememberedPort> ports = store.load();
  ASSERT_EQ(ports.size(), 8u);
  // The text gives hub names only, so the missing port number reads as 0.
  EXPECT_EQ(ports[7], (RememberedPort{"1-8", 0}));
}

TEST_F(EnvTest, PortMemoryRefusesWhatItCannotStore) {
  PortMemoryStore store(env.root() / "new" / "folder" / "memory.ini");
  EXPECT_FALSE(store.save(std::vector<RememberedPort>(9, RememberedPort{"1-1", 1})));
  // A line break in the name would split its entry in two.
  EXPECT_FALSE(store.save(std::vector<RememberedPort>{{"bad\nname", 1}}));
  // Both refusals come before anything is written, and the next save creates the missing folders
  // itself.
  EXPECT_FALSE(std::filesystem::exists(store.file()));
  EXPECT_TRUE(store.save(std::vector<RememberedPort>{{"1-1", 1}}));
  EXPECT_EQ(store.saved_count(), 1u);
}

}  // namespace
}  // namespace burnbox::platform
