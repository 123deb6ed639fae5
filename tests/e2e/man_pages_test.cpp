#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/burnbox/tool_exit_codes.h"
#include "e2e/process.h"
#include "single/exit_codes.h"
#include "support/test_env.h"

// The man pages are what a station's operator reads: every option, switch,
// verb and exit code the programs know, every environment variable they read
// and every key of the settings file must be named there. A new one that is
// missing from the pages fails here, not on a station.
namespace burnbox::e2e {
namespace {

namespace fs = std::filesystem;
using burnbox::testing::bin_dir;
using burnbox::testing::source_dir;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string man_page(const std::string& name) { return read_file(source_dir() / "docs/man" / (name + ".scd")); }

std::string help_of(const std::string& program) {
  std::string output;
  EXPECT_EQ(run_to_end(bin_dir() / program, {"--help"}, &output), 0) << output;
  return output;
}

// The first capture group of every match of `pattern` in `text`.
std::set<std::string> captures(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

// Options and switches as the help text writes them: "-s", "--home", after
// a blank, a comma or an opening bracket.
std::set<std::string> dashed_words(const std::string& help) {
  return captures(help, R"((?:^|[\s,(\[])(--?[A-Za-z][A-Za-z0-9-]*))");
}

// `word` stands in `page` with no letter, digit, '-' or '_' glued to it.
bool names(const std::string& page, const std::string& word) {
  for (size_t at = page.find(word); at != std::string::npos; at = page.find(word, at + 1)) {
    auto part_of_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
    const bool starts = at == 0 || !part_of_word(page[at - 1]);
    const size_t end = at + word.size();
    const bool ends = end == page.size() || !part_of_word(page[end]);
    if (starts && ends) return true;
  }
  return false;
}

TEST(ManPages, NameEveryOptionAndSwitchOfTheHelpTexts) {
  struct Case {
    const char* program;
    const char* page;
  };
  for (const Case& c : {Case{"burnbox", "burnbox.1"}, Case{"burnbox-sim", "burnbox-sim.1"}}) {
    const std::string help = help_of(c.program);
    const std::string page = man_page(c.page);
    const std::set<std::string> words = dashed_words(help);
    EXPECT_GT(words.size(), 5u) << c.program << " --help:\n" << help;
    for (const std::string& word : words) EXPECT_TRUE(names(page, word)) << c.page << " does not name " << word;
  }
}

TEST(ManPages, NameEveryVerbOfTheBench) {
  const std::string help = help_of("burnbox-sim");
  const std::string page = man_page("burnbox-sim.1");
  // Verb lines of the help start with two blanks and the verb.
  const std::set<std::string> verbs = captures(help, R"((?:^|\n)  ([a-z][a-z-]+) )");
  EXPECT_TRUE(verbs.count("plug")) << help;
  for (const std::string& verb : verbs) EXPECT_TRUE(names(page, "*" + verb + "*")) << "burnbox-sim.1 lacks " << verb;
}

TEST(ManPages, NameEveryExitCode) {
  const std::string page = man_page("burnbox.1");
  // The exit status keeps the low byte of the window's code.
  for (int code : {single::kExitSuccess, single::kExitJobFailed, single::kExitReworkFailed, single::kExitStringFailed,
                   single::kExitFlashInfoLate, single::kExitUnknownFlash, single::kExitNoImage,
                   single::kExitDeviceNotMatch, single::kExitNoCamera, single::kExitJobRunning, single::kExitStreaming,
                   single::kExitListBuilt & 0xFF, app::kExitUsage, app::kExitImageUnusable, app::kExitInputMissing,
                   app::kExitBenchUnavailable, app::kExitCannotCreate}) {
    EXPECT_TRUE(names(page, "|  " + std::to_string(code))) << "burnbox.1 has no row for exit code " << code;
  }
}

TEST(ManPages, NameEveryEnvironmentVariableTheProgramsRead) {
  const std::string page = man_page("burnbox.1") + man_page("burnbox-sim.1");
  std::set<std::string> variables;
  for (const auto& entry : fs::recursive_directory_iterator(source_dir() / "src")) {
    if (entry.path().extension() != ".cpp") continue;
    for (const std::string& name :
         captures(read_file(entry.path()), R"re((?:getenv|env_path|xdg_path)\(\s*"([A-Z][A-Z0-9_]*)"\))re")) {
      variables.insert(name);
    }
  }
  EXPECT_TRUE(variables.count("BURNBOX_HOME"));
  for (const std::string& name : variables) EXPECT_TRUE(names(page, name)) << "the man pages do not name " << name;
}

TEST(ManPages, NameEveryKeyOfTheSettingsFile) {
  const std::string page = man_page("burnbox-station.5");
  const std::string table = read_file(source_dir() / "src/config/settings_keys.h");
  std::set<std::string> keys =
      captures(table, R"re((?:\.name = |\.pattern = |_int\(|_file\()"([A-Za-z][A-Za-z0-9_%]*)")re");
  EXPECT_TRUE(keys.count("MultipleMode"));
  for (std::string key : keys) {
    // A device set's keys are written "VID_n" for "VID_%d".
    if (const size_t at = key.find("%d"); at != std::string::npos) key.replace(at, 2, "n");
    EXPECT_TRUE(names(page, key)) << "burnbox-station.5 does not name " << key;
  }
}

}  // namespace
}  // namespace burnbox::e2e
