/*
 * Gives a test its own folder tree and points the process at it through environment variables and
 * the program folder setting. These are process-wide, so one TestEnv at a time can be in force.
 * Executables started with run_command inherit the variables.
 */
#include "support/test_env.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/folders.h"

namespace burnbox::testing {

namespace fs = std::filesystem;

TestEnv::TestEnv() {
  std::random_device random;
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
  // The process id separates parallel runs, and the random number separates tests within one
  // process.
  root_ = base / ("burnbox-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  for (const fs::path& dir : {home(), bench(), config(), runtime()}) fs::create_directories(dir);
  // The XDG rules require a runtime folder that only its owner can access, whatever the umask
  // gave.
  fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("BURNBOX_HOME", home().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
  ::unsetenv("BURNBOX_BENCH");
  // A developer's display must not turn the executables the tests start
  // into windows; a test that wants the front end names its platform.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  platform::set_program_folder(home());
}

TestEnv::~TestEnv() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path TestEnv::write_file(const fs::path& relative, const std::string& content) const {
  fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

// A missing file reads as an empty string, just like an empty one.
std::string TestEnv::read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

fs::path bin_dir() { return BURNBOX_BIN_DIR; }
fs::path source_dir() { return BURNBOX_SOURCE_DIR; }

int run_command(const std::string& command, std::string* output) {
  std::string full = command + " 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> chunk{};
  std::string text;
  size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) text.append(chunk.data(), n);
  int status = ::pclose(pipe);
  if (output != nullptr) *output = text;
  // A command ended by a signal has no exit code and gives -1, as does a failed popen, which
  // leaves `output` untouched.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace burnbox::testing
