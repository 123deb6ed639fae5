#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace burnbox::testing {

// A private folder tree for one test: program folder (home), bench,
// XDG_CONFIG_HOME and XDG_RUNTIME_DIR, so that parallel test runs never share
// a lock, a port memory or a settings file. Removed at the end of the test.
class TestEnv {
 public:
  TestEnv();
  ~TestEnv();
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path bench() const { return root_ / "bench"; }
  std::filesystem::path config() const { return root_ / "config"; }
  std::filesystem::path runtime() const { return root_ / "runtime"; }

  // Writes a text file below the root and returns its path.
  std::filesystem::path write_file(const std::filesystem::path& relative, const std::string& content) const;
  static std::string read_file(const std::filesystem::path& path);

 private:
  std::filesystem::path root_;
};

// A test fixture with its own TestEnv.
class EnvTest : public ::testing::Test {
 protected:
  TestEnv env;
};

// Paths of the built executables and the source tree.
std::filesystem::path bin_dir();
std::filesystem::path source_dir();

// Runs a command line with /bin/sh; returns its exit code and captures stdout
// and stderr together into `output`.
int run_command(const std::string& command, std::string* output = nullptr);

}  // namespace burnbox::testing
