#include "sim/bench_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/test_env.h"

namespace burnbox::sim {
namespace {

namespace fs = std::filesystem;
using burnbox::testing::EnvTest;
using burnbox::testing::TestEnv;

// A bench process killed while it published a status or a flash file leaves
// its temporary; the next write of that file removes the stale ones of that
// file only.
TEST_F(EnvTest, WriteRemovesTheFilesStaleTemporariesOnly) {
  const fs::path file = env.write_file("bench/hub1-port1.bin.status", "0x00\n");
  const auto stale = fs::file_time_type::clock::now() - std::chrono::hours(24);
  struct Planted {
    const char* name;
    bool old;
    bool removed;
  };
  const Planted planted[] = {
      {".hub1-port1.bin.status.tmp1804289383", true, true},  {".hub1-port1.bin.status.tmp7", true, true},
      {".hub1-port1.bin.status.tmp846930886", false, false},  // being written now
      {".hub1-port1.bin.tmp1681692777", true, false},         // the flash file's
      {".hub1-port2.bin.status.tmp1714636915", true, false}, {".hub1-port1.bin.status.tmp", true, false},
      {".hub1-port1.bin.status.tmp12a", true, false},        {".hub1-port1.bin.status.tmp12345678901", true, false},
      {"hub1-port1.bin.status.tmp1957747793", true, false},
  };
  for (const Planted& p : planted) {
    fs::path path = env.write_file(fs::path("bench") / p.name, "0x");
    if (p.old) fs::last_write_time(path, stale);
  }
  std::string error;
  ASSERT_TRUE(write_file_atomically(file, "0x04\n", error)) << error;
  EXPECT_EQ(TestEnv::read_file(file), "0x04\n");
  for (const Planted& p : planted) EXPECT_EQ(fs::exists(env.bench() / p.name), !p.removed) << p.name;
}

}  // namespace
}  // namespace burnbox::sim
