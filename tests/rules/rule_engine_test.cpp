/*
 * Exercises starred-run counting, the loading and advancing of two-line rule files, and the
 * preview of typed texts. A rule file holds a marker, whose stars show which characters count, and
 * then the current value. Most file tests plant a file under the test's home folder, take a value
 * as a camera preparation would, and compare both the value and the file left behind. A take hands
 * out the stored value first and advances the file afterwards, so the file holds the next camera's
 * value. Failures are compared by their log text, which pins the order of the checks as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/folders.h"
#include "rules/rule_file.h"
#include "rules/rule_preview.h"
#include "rules/rule_take.h"
#include "rules/starred_run.h"
#include "support/test_env.h"

namespace burnbox::rules {
namespace {

using burnbox::testing::EnvTest;
using burnbox::testing::TestEnv;
using config::StringRule;

constexpr RuleType Hex = RuleType::kHex;
constexpr RuleType Dec = RuleType::kDecimal;

// Works on its own copy of the text, so a table row's input stays intact for the failure message.
std::string step(std::string text, std::string_view marker, RuleType type) {
  increment_starred(text, starred_positions(marker), type);
  return text;
}

TEST(IncrementStarred, CarriesWithinTheRunAndKeepsLetterCase) {
  struct Case {
    std::string marker, before;
    RuleType type;
    std::string after;
  };
  // Letter case is kept per character: in "00a9" the 9 becomes a new digit and is written as
  // capital A, while the untouched a stays small. In "00af" the f wraps to 0 and carries, and the
  // a becomes a small b.
  const Case cases[] = {
      {"CKF3A****-AF", "CKF3A0009-AF", Hex, "CKF3A000A-AF"},
      {"CKF3A****-AF", "CKF3A0009-AF", Dec, "CKF3A0010-AF"},
      {"****", "000f", Hex, "0010"},
      {"****", "00a9", Hex, "00aA"},
      {"****", "00af", Hex, "00b0"},
      {"****", "00FE", Hex, "00FF"},
      {"X****X", "9FFFF9", Hex, "900009"},  // the carry never leaves the run
      {"X****X", "999999", Dec, "900009"},
      {"MyString********", "MyString0110FFFF", Hex, "MyString01110000"},
      {"AB", "AB", Hex, "AB"},  // no stars, nothing to do
  };
  for (const Case& c : cases) EXPECT_EQ(step(c.before, c.marker, c.type), c.after) << c.before;
}

class RuleFileTest : public EnvTest {
 protected:
  // The name is relative to the home folder, the same form in which a rule names its file, so
  // "sub/sn.txt" works too.
  void write_rule(const std::string& name, const std::string& contents) { env.write_file("home/" + name, contents); }
  std::string rule_contents(const std::string& name) { return TestEnv::read_file(env.home() / name); }

  // The value a camera receives now, the file then advanced as the windows do.
  std::string take(const std::string& name, RuleType type, int auto_plus = 1) {
    std::string log;
    RuleTake taken(StringRule{.burn = 1, .auto_plus = auto_plus, .rule_type = type, .file = name}, log);
    EXPECT_TRUE(taken.ok()) << log;
    // The value is copied out before the advance, so the caller gets what the file held on entry.
    // With auto_plus 0 the advance must still report success.
    std::string value = taken.value();
    EXPECT_TRUE(taken.advance(log)) << log;
    return value;
  }

  // load_rule_value's result and log for one file.
  std::pair<bool, std::string> load(const std::string& name, RuleType type, int steps, std::string* value = nullptr) {
    // Each call gets fresh buffers, so nothing carries over from an earlier load. `steps` counts
    // increments applied to the returned value only.
    RuleBuffers buffers;
    std::string log, got = "untouched";
    bool ok = load_rule_value(name, buffers, type, steps, got, log);
    if (value != nullptr) *value = got;
    return {ok, log};
  }
};

TEST_F(RuleFileTest, SuccessiveCamerasReceiveConsecutiveValues) {
  // Line feeds alone and a missing final line end are accepted on reading. The advance writes the
  // file back with CRLF after both lines, as the contents check below shows.
  write_rule("iSerialNumber.txt", "CKF3A****-AF\nCKF3A0005-AF");
  std::vector<std::string> hex;
  // Take i returns 5 + i in hexadecimal: index 4 gives 9, index 5 gives A, index 10 gives F and
  // index 11 carries to 10. The thirteenth take returns 11, which leaves 12 in the file.
  for (int i = 0; i < 13; ++i) hex.push_back(take("iSerialNumber.txt", Hex));
  EXPECT_EQ(hex.front(), "CKF3A0005-AF");
  EXPECT_EQ(hex[4], "CKF3A0009-AF");
  EXPECT_EQ(hex[5], "CKF3A000A-AF");
  EXPECT_EQ(hex[10], "CKF3A000F-AF");
  EXPECT_EQ(hex[11], "CKF3A0010-AF");
  EXPECT_EQ(hex[12], "CKF3A0011-AF");
  EXPECT_EQ(rule_contents("iSerialNumber.txt"), "CKF3A****-AF\r\nCKF3A0012-AF\r\n");

  // Blank lines before the marker are skipped, and spaces or tabs can part marker and value on a
  // single line.
  write_rule("dec.txt", "\r\n\r\nCKF3A****-AF \t CKF3A0005-AF\r\n");
  std::vector<std::string> dec;
  for (int i = 0; i < 7; ++i) dec.push_back(take("dec.txt", Dec));
  EXPECT_EQ(dec[4], "CKF3A0009-AF");
  EXPECT_EQ(dec[5], "CKF3A0010-AF");
  EXPECT_EQ(dec[6], "CKF3A0011-AF");

  // The eight stars cover "01100000", so the count runs in the last digits and the letters before
  // it are fixed.
  write_rule("my.txt", "MyString********\r\nMyString01100000\r\n");
  EXPECT_EQ(take("my.txt", Dec), "MyString01100000");
  EXPECT_EQ(take("my.txt", Dec), "MyString01100001");
  EXPECT_EQ(take("my.txt", Dec), "MyString01100002");
}

TEST_F(RuleFileTest, StepsAheadShowLaterValuesWithoutTouchingTheFile) {
  write_rule("a.txt", "CKF3A****-AF\r\nCKF3A000F-AF\r\n");
  std::string value;
  EXPECT_TRUE(load("a.txt", Hex, 1, &value).first);
  EXPECT_EQ(value, "CKF3A0010-AF");
  write_rule("b.txt", "MyString********\r\nMyString0110FFFF\r\n");
  EXPECT_TRUE(load("b.txt", Hex, 1, &value).first);
  EXPECT_EQ(value, "MyString01110000");
  // Past the maximum the run wraps to zeros, with no message.
  write_rule("c.txt", "SN****\r\nSN9998\r\n");
  // Two steps from 9998 pass 9999 and end at 0000. Only a stored value that is already at its
  // maximum is refused, so a look ahead gives no warning of the wrap.
  auto [ok, log] = load("c.txt", Dec, 2, &value);
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, "SN0000");
  EXPECT_EQ(log, "");
  EXPECT_EQ(rule_contents("c.txt"), "SN****\r\nSN9998\r\n");
}

TEST_F(RuleFileTest, RefusesBadFilesWithTheirMessages) {
  struct Case {
    std::string contents;
    RuleType type;
    std::string log;
  };
  const std::string n = "rule.txt";
  const std::string kEmptyRuleFile =
      "Rule file PATH: not a rule file: it is empty (the marker, then the current value, each on a line)\r\n";
  // Some rows break two rules at once to fix which message wins: "AB**C*" over "X" has split stars
  // and unequal lengths, and only the stars are reported. Likewise 31 characters meet the limit of
  // 30, but 129 characters are stopped by the line limit of 128 before that check.
  const Case cases[] = {
      {"AB**C*\r\nAB12C3\r\n", Hex, "\r\n * must be continuity (  AB**C* )\r\n"},
      {"AB**C*\r\nX\r\n", Hex, "\r\n * must be continuity (  AB**C* )\r\n"},
      {std::string(31, 'M') + "\r\n" + std::string(31, 'M'), Hex, "\r\nString length must <= 30\r\n"},
      {"SN***\r\nSN0001\r\n", Hex,
       "\r\nThe length of two line should be the same.\r\nRule file PATH: the marker has 5 characters, the value "
       "6\r\n"},
      {"SN****\r\n", Hex,
       "\r\nThe length of two line should be the same.\r\nRule file PATH: it holds no second line (the marker, then "
       "the current value, each on a line)\r\n"},
      {"SN****\r\nSN9999\r\n", Dec,
       "\r\nReach max number (9999...) in rule.txt, stop burning! \r\nRule file PATH: at its maximum: every starred "
       "character of \"SN9999\" is 9; give it a new value\r\n"},
      {"CKF3A****-AF\r\nCKF3AFFFF-AF", Hex,
       "\r\nReach max number (FFFF...) in rule.txt, stop burning! \r\nRule file PATH: at its maximum: every starred "
       "character of \"CKF3AFFFF-AF\" is F; give it a new value\r\n"},
      {"SN****\r\nSNffFf\r\n", Hex,
       "\r\nReach max number (FFFF...) in rule.txt, stop burning! \r\nRule file PATH: at its maximum: every starred "
       "character of \"SNffFf\" is F; give it a new value\r\n"},
      {std::string(21, '*') + "\r\n" + std::string(21, '0'), Dec, "\r\nThe  chars must be 0~9 in rule.txt \r\n"},
      {"SN****\r\nSN00A0\r\n", Dec, "\r\nThe  chars must be 0~9 in rule.txt \r\n"},
      {"SN****\r\nSN00G0\r\n", Hex, "\r\nThe  chars must be 0~f in rule.txt \r\n"},
      {"", Hex, kEmptyRuleFile},
      {" \r\n\t\r\n\r\n", Dec, kEmptyRuleFile},
      {std::string(129, '*') + "\r\nX\r\n", Hex, "Rule file PATH: a line is longer than 128 characters\r\n"},
  };
  // The cause names the file by its full path.
  auto with_path = [](std::string text, const std::string& name) {
    // Only the first PATH is replaced, and a message without one comes back unchanged, so rows
    // with and without a cause line share this helper.
    const size_t at = text.find("PATH");
    if (at != std::string::npos) text.replace(at, 4, std::filesystem::absolute(rule_file_path(name)).string());
    return text;
  };
  // Every row overwrites the same file, so after the loop it still holds the last row's contents.
  // The final check of the test relies on that.
  for (const Case& c : cases) {
    write_rule(n, c.contents);
    auto [ok, log] = load(n, c.type, 0);
    EXPECT_FALSE(ok) << c.contents;
    EXPECT_EQ(log, with_path(c.log, n)) << c.contents;
  }
  auto [ok, log] = load("missing.txt", Hex, 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(log, with_path("\r\nopen missing.txt fail\r\nRule file PATH: no such file\r\n", "missing.txt"));
  // A failed load leaves the file as it was.
  EXPECT_EQ(rule_contents(n), std::string(129, '*') + "\r\nX\r\n");
}

TEST_F(RuleFileTest, LastValueBeforeTheMaximumIsHandedOutThenRefused) {
  write_rule("sn.txt", "SN****\r\nSN9998\r\n");
  // Taking 9998 moves the file to 9999, and a file at 9999 is refused. The highest number is
  // therefore never handed out; it marks the end of the range.
  EXPECT_EQ(take("sn.txt", Dec), "SN9998");
  EXPECT_EQ(rule_contents("sn.txt"), "SN****\r\nSN9999\r\n");
  std::string log;
  RuleTake refused(StringRule{.burn = 1, .auto_plus = 1, .rule_type = Dec, .file = "sn.txt"}, log);
  EXPECT_FALSE(refused.ok());
  // rfind with position 0 tests for a prefix: it returns 0 only if the log starts with this text.
  // The full path and the cause that follow are left out of the comparison.
  EXPECT_EQ(log.rfind("\r\nReach max number (9999...) in sn.txt, stop burning! \r\nRule file ", 0), 0u) << log;
  // A decimal run 10000 is a value like any other.
  write_rule("ten.txt", "*****\r\n10000\r\n");
  EXPECT_EQ(take("ten.txt", Dec), "10000");
  EXPECT_EQ(take("ten.txt", Dec), "10001");
}

TEST_F(RuleFileTest, FilesWithoutStarsGiveTheirStringUnchanged) {
  // Marker and value differ in case to show that the second line is the one handed out, and that
  // unstarred characters need not match the marker.
  write_rule("fixed.txt", "ACME\r\nAcme\r\n");
  EXPECT_EQ(take("fixed.txt", Hex), "Acme");
  EXPECT_EQ(take("fixed.txt", Hex), "Acme");
  EXPECT_EQ(rule_contents("fixed.txt"), "ACME\r\nAcme\r\n");
}

TEST_F(RuleFileTest, WithoutAutoPlusEveryCameraGetsTheSameValueAndTheFileStaysUntouched) {
  // The line feeds and the missing final line end act as a tell-tale: a rewrite would bring CRLF,
  // so it would show even with the number unchanged. The modification time catches a rewrite with
  // identical bytes.
  write_rule("sn.txt", "SN****\nSN0007");
  auto before = std::filesystem::last_write_time(env.home() / "sn.txt");
  EXPECT_EQ(take("sn.txt", Dec, 0), "SN0007");
  EXPECT_EQ(take("sn.txt", Dec, 0), "SN0007");
  EXPECT_EQ(rule_contents("sn.txt"), "SN****\nSN0007");
  EXPECT_EQ(std::filesystem::last_write_time(env.home() / "sn.txt"), before);
}

TEST_F(RuleFileTest, AnAdvanceThatCannotWriteSaysSoAndKeepsTheFile) {
  write_rule("sub/sn.txt", "SN****\r\nSN0001\r\n");
  // The load and the later advance share these buffers, as they do not pass through RuleTake here.
  // Splitting the two calls lets the test change the folder between them.
  RuleBuffers buffers;
  std::string value, log;
  ASSERT_TRUE(load_rule_value("sub/sn.txt", buffers, Dec, 0, value, log));
  // The folder vanishes between the read and the write.
  std::filesystem::rename(env.home() / "sub", env.home() / "moved");
  // An ordinary file now occupies the folder's name, so the path below it can neither be opened
  // nor be made again by creating the folder.
  env.write_file("home/sub", "");
  EXPECT_FALSE(advance_rule_file("sub/sn.txt", buffers, Dec, 1, log));
  EXPECT_EQ(log.rfind("open sub/sn.txt fail\r\nRule file " +
                          std::filesystem::absolute(rule_file_path("sub/sn.txt")).string() +
                          ": cannot be advanced (written): ",
                      0),
            0u)
      << log;
  EXPECT_EQ(rule_contents("moved/sn.txt"), "SN****\r\nSN0001\r\n");
}

TEST(PreviewRuleValue, AdvancesTypedTextsWithThePreviewMessages) {
  struct Case {
    std::string marker, string;
    RuleType type;
    bool contiguity;
    bool ok;
    std::string after_or_log;
  };
  // Without the contiguity check, split stars count as one run: AB12C3 has the starred digits 1, 2
  // and 3, and the last becomes 4. The messages have a gap where a file name would stand, since
  // typed texts have none, and an overlong marker fails with an empty log.
  const Case cases[] = {
      {"CKF3A****-AF", "CKF3A0005-AF", Hex, true, true, "CKF3A0006-AF"},
      {"CKF3A0005-AF", "CKF3A0005-AF", Hex, false, true, "CKF3A0005-AF"},
      {"AB**C*", "AB12C3", Dec, false, true, "AB12C4"},
      {"AB**C*", "AB12C3", Dec, true, false, "\r\n * must be continuity (  AB**C* )\r\n"},
      {std::string(31, 'a'), std::string(31, 'a'), Hex, true, false, "\r\nString length must <= 30\r\n"},
      {"SN**", "SN1", Hex, true, false, "\r\nThe length of two line should be the same.\r\n"},
      {"SN**", "SNFF", Hex, true, false, "\r\nReach max number in , stop! \r\n"},
      {"SN**", "SN9G", Hex, true, false, "\r\nThe  chars must be 0~f in  \r\n"},
      {"SN**", "SN9A", Dec, true, false, "\r\nThe  chars must be 0~9 in  \r\n"},
      {std::string(129, '*'), "", Hex, true, false, ""},
  };
  for (const Case& c : cases) {
    // The preview changes the string in place, so each row passes a copy. The expected text is
    // compared with that copy on success and with the log on failure.
    std::string string = c.string, log;
    EXPECT_EQ(preview_rule_value(c.marker, string, c.type, c.contiguity, log), c.ok) << c.marker;
    EXPECT_EQ(c.ok ? string : log, c.after_or_log) << c.marker;
  }
}

}  // namespace
}  // namespace burnbox::rules
