/*
 * Checks which program open_in_editor picks and how it runs it: VISUAL first, then EDITOR, then
 * xdg-open. Each test points the environment at a small script that records its arguments, calls
 * the opener and compares the record. A configured editor is waited for, whereas xdg-open is only
 * started, so its record has to be polled for.
 */
#include "platform/editor.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "support/test_env.h"

namespace burnbox::platform {
namespace {

namespace fs = std::filesystem;
using testing::TestEnv;

// The stand-in editor writes its arguments, one per line, to `out` (whole or
// not at all: the opener's record is read while it may still run).
std::string recording_editor(const fs::path& out) {
  // PATH will hold only the test's own folder, so mv is named by its full path. The `&&` leaves
  // args.txt absent if the writing fails.
  return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + ".part' && /bin/mv '" +
         out.string() + ".part' '" + out.string() + "'\n";
}

class EditorTest : public testing::EnvTest {
 protected:
  void SetUp() override {
    // nullopt marks a variable that was unset, so TearDown can tell it from one set to an empty
    // string.
    for (const char* name : {"VISUAL", "EDITOR", "PATH"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("PATH", (env.root() / "bin").c_str(), 1);
    editor_ = env.write_file("bin/recording-editor", recording_editor(env.root() / "bin" / "args.txt"));
    fs::permissions(editor_, fs::perms::owner_all);
    // The same script also answers to the name xdg-open, so the fallback leaves the same kind of
    // record.
    fs::create_symlink(editor_, env.root() / "bin" / "xdg-open");
    // A name that a shell would split into two commands.
    file_ = env.write_file("home/setting; touch pwned.ini", "[SETTING]\n");
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit the
  // changed PATH.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value.has_value())
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  std::string recorded() const { return TestEnv::read_file(env.root() / "bin" / "args.txt"); }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  fs::path editor_;
  fs::path file_;
};

TEST_F(EditorTest, VisualThenEditorRunWithoutShellAndAreWaitedFor) {
  ::setenv("EDITOR", "/bin/false", 1);
  ::setenv("VISUAL", (editor_.string() + "  --wait").c_str(), 1);
  EditorOutcome outcome = open_in_editor(file_);
  EXPECT_EQ(outcome.kind, EditorOutcome::Kind::kClosed) << outcome.error;
  // The value of VISUAL is split at blanks, and two blanks in a row yield no empty argument. The
  // file's path stays one argument despite its space and semicolon.
  EXPECT_EQ(recorded(), "--wait\n" + file_.string() + "\n");
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned.ini"));

  ::setenv("VISUAL", " ", 1);
  ::setenv("EDITOR", "recording-editor", 1);
  // A VISUAL of blanks only counts as unset, and the bare name in EDITOR is found through PATH.
  EXPECT_EQ(open_in_editor(file_).kind, EditorOutcome::Kind::kClosed);
  EXPECT_EQ(recorded(), file_.string() + "\n");
}

TEST_F(EditorTest, WithoutEditorVariablesXdgOpenIsStartedAndNotWaitedFor) {
  EXPECT_EQ(open_in_editor(file_).kind, EditorOutcome::Kind::kStarted);
  // The opener runs on its own; give it a generous while to write its record.
  for (int i = 0; i < 1000 && !fs::exists(env.root() / "bin" / "args.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(recorded(), file_.string() + "\n");
}

TEST_F(EditorTest, MissingEditorIsReportedByName) {
  ::setenv("VISUAL", "/no/such/editor", 1);
  EditorOutcome outcome = open_in_editor(file_);
  EXPECT_EQ(outcome.kind, EditorOutcome::Kind::kFailed);
  EXPECT_NE(outcome.error.find("/no/such/editor"), std::string::npos) << outcome.error;
  ::unsetenv("VISUAL");
  fs::remove(env.root() / "bin" / "xdg-open");
  // VISUAL and EDITOR are both unset by now and PATH has no xdg-open, so nothing is left to start.
  EXPECT_EQ(open_in_editor(file_).kind, EditorOutcome::Kind::kFailed);
}

}  // namespace
}  // namespace burnbox::platform
