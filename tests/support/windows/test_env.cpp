#include "support/test_env.h"

#include <process.h>
#include <stdlib.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/folders.h"

// The Windows test environment: the user's temporary folder (TMP, TEMP)
// is the test's runtime folder and APPDATA its configuration folder.
namespace burnbox::testing {

namespace fs = std::filesystem;

namespace {

void set_variable(const wchar_t* name, const fs::path& value) { ::_wputenv_s(name, value.c_str()); }

// The user's temporary folder as the process found it: each test's folder
// sits in it, never in the folder of the test before (whose TMP it is then),
// which would take every path past the system's length limit.
const fs::path& temporary_base() {
  static const fs::path base = [] {
    const wchar_t* tmp = ::_wgetenv(L"TMP");
    return tmp != nullptr && *tmp != L'\0' ? fs::path(tmp) : fs::temp_directory_path();
  }();
  return base;
}

// The port memory of each test is a registry key of its own.
std::wstring registry_branch;

void use_own_port_memory_key() {
  registry_branch =
      L"SOFTWARE\\burnbox-tests\\" + std::to_wstring(::_getpid()) + L"-" + std::to_wstring(std::random_device()());
  ::_wputenv_s(L"BURNBOX_PORT_MEMORY_KEY", (registry_branch + L"\\AV_BBX-MULTI").c_str());
}

void drop_own_port_memory_key() {
  if (!registry_branch.empty()) ::RegDeleteTreeW(HKEY_CURRENT_USER, registry_branch.c_str());
  ::_wputenv_s(L"BURNBOX_PORT_MEMORY_KEY", L"");
  registry_branch.clear();
}

}  // namespace

TestEnv::TestEnv() {
  std::random_device random;
  root_ = temporary_base() / ("burnbox-test-" + std::to_string(::_getpid()) + "-" + std::to_string(random()));
  for (const fs::path& dir : {home(), bench(), config(), runtime()}) fs::create_directories(dir);
  set_variable(L"BURNBOX_HOME", home());
  set_variable(L"APPDATA", config());
  set_variable(L"TMP", runtime());
  set_variable(L"TEMP", runtime());
  ::_wputenv_s(L"BURNBOX_BENCH", L"");
  platform::set_program_folder(home());
  use_own_port_memory_key();
}

TestEnv::~TestEnv() {
  drop_own_port_memory_key();
  set_variable(L"TMP", temporary_base());
  set_variable(L"TEMP", temporary_base());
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

std::string TestEnv::read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

fs::path bin_dir() { return BURNBOX_BIN_DIR; }
fs::path source_dir() { return BURNBOX_SOURCE_DIR; }

// Through cmd.exe, as _popen runs it.
int run_command(const std::string& command, std::string* output) {
  std::string full = command + " 2>&1";
  FILE* pipe = ::_popen(full.c_str(), "rb");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> chunk{};
  std::string text;
  size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) text.append(chunk.data(), n);
  int status = ::_pclose(pipe);
  if (output != nullptr) *output = text;
  return status;
}

}  // namespace burnbox::testing
