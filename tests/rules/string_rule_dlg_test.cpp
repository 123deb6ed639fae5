/*
 * Drives the string rule dialog without a screen: text and ticks go into a ui::Window, on_command
 * passes each change to the dialog, and a scripted prompter records the message boxes. The fixture
 * seeds three rule files and setting.ini in a test folder. Each test then opens the dialog, edits
 * it and presses OK or Cancel. Results are read from the window, the recorded boxes, the files on
 * disk and the shared rule set. Anything a test wants changed before the dialog loads must be
 * changed before open().
 */
#include <gtest/gtest.h>

#include <string>

#include "config/settings_access.h"
#include "rules/string_rule_dialog.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace burnbox::rules {
namespace {

using burnbox::testing::EnvTest;
using burnbox::testing::TestEnv;
using config::RuleType;
using config::StringKind;

// Control numbers that must match the dialog's own. The tests also use bare numbers for some
// controls of the other two kinds, such as 1115 for the product preview.
constexpr int kMarkerM = 1001, kStringM = 1007, kDecimalM = 1112, kAutoM = 1143, kPreviewM = 1114;
constexpr int kEnableP = 1141;

// Ends every value with a newline, the last one included, because the preview text does the same.
std::string lines(std::initializer_list<const char*> values) {
  std::string text;
  for (const char* value : values) text += std::string(value) + "\n";
  return text;
}

class StringRuleDlgTest : public EnvTest {
 protected:
  // Both lines of a rule file matter: the first is the marker, whose stars show which characters
  // count, and the second is the current string. Here the four stars cover 0005.
  StringRuleDlgTest() : window(loop, prompter) {
    for (const char* name : {"iManufacturer.txt", "iProduct.txt", "iSerialNumber.txt"}) {
      env.write_file(std::string("home/") + name, "CKF3A****-AF\r\nCKF3A0005-AF\r\n");
    }
    env.write_file("home/setting.ini", "[SETTING]\r\nBin=fw.bin\r\n");
    // The three kinds start out different: one counts in hex, one stands still, and one is decimal
    // but switched off.
    rules_set[StringKind::kManufacturer] = {
        .burn = 1, .auto_plus = 1, .rule_type = RuleType::kHex, .file = "iManufacturer.txt"};
    rules_set[StringKind::kProduct] = {.burn = 1, .auto_plus = 0, .rule_type = RuleType::kHex, .file = "iProduct.txt"};
    rules_set[StringKind::kSerialNumber] = {
        .burn = 0, .auto_plus = 1, .rule_type = RuleType::kDecimal, .file = "iSerialNumber.txt"};
  }

  void open() { dialog.on_init(window); }
  // The text must be in the window before the command is sent, since the command carries only the
  // control's id.
  void type(int id, const std::string& text) {
    window.set_text(id, text);
    dialog.on_command(window, id);
  }
  void click(int id, bool checked) {
    window.set_checked(id, checked);
    dialog.on_command(window, id);
  }
  bool ok_enabled() const { return window.enabled(string_rule_ids::kOk); }
  std::filesystem::path settings() const { return env.home() / "setting.ini"; }

  ui::EventLoop loop;
  ui::ScriptedPrompter prompter;
  // Built from loop and prompter, so it has to stay declared after them.
  ui::Window window;
  config::StringRuleSet rules_set;
  // Takes rules_set and must be declared after it. The constructor body fills the set later still,
  // which works because the tests call open() only afterwards.
  StringRuleDialog dialog{rules_set, env.home() / "setting.ini"};
};

TEST_F(StringRuleDlgTest, OpeningShowsTheNextTenValuesOfEachRule) {
  open();
  EXPECT_EQ(window.text(kMarkerM), "CKF3A****-AF");
  EXPECT_EQ(window.text(kStringM), "CKF3A0005-AF");
  EXPECT_EQ(window.text(kPreviewM),
            lines({"CKF3A0006-AF", "CKF3A0007-AF", "CKF3A0008-AF", "CKF3A0009-AF", "CKF3A000A-AF", "CKF3A000B-AF",
                   "CKF3A000C-AF", "CKF3A000D-AF", "CKF3A000E-AF", "CKF3A000F-AF"}));
  // Without Auto+1 the string does not change.
  EXPECT_EQ(window.text(1115), lines({"CKF3A0005-AF", "CKF3A0005-AF", "CKF3A0005-AF", "CKF3A0005-AF", "CKF3A0005-AF",
                                      "CKF3A0005-AF", "CKF3A0005-AF", "CKF3A0005-AF", "CKF3A0005-AF", "CKF3A0005-AF"}));
  EXPECT_TRUE(window.checked(1122));  // iSerialNumber Decimal
  EXPECT_FALSE(window.checked(1142));
  EXPECT_FALSE(window.enabled(1003));  // its group follows its enable box
  EXPECT_FALSE(window.visible(string_rule_ids::kSwap));
  EXPECT_TRUE(ok_enabled());
  EXPECT_TRUE(prompter.boxes.empty());

  // The same start value now counts in tens, so the tenth preview line is 5 + 10 = 0015 where hex
  // gave 000F. Each line is 12 characters and a newline, hence the offset 9 * 13.
  click(kDecimalM, true);
  EXPECT_FALSE(window.checked(1111));
  EXPECT_EQ(window.text(kPreviewM).substr(0, 13), "CKF3A0006-AF\n");
  EXPECT_EQ(window.text(kPreviewM).substr(9 * 13), "CKF3A0015-AF\n");
}

TEST_F(StringRuleDlgTest, BadTextsDisableOkUntilTheyAreValidAgain) {
  open();
  const std::string preview = window.text(kPreviewM);
  // One character shorter than the marker. This disables OK quietly, with no box, and the old
  // preview stays.
  type(kStringM, "CKF3A005-AF");
  EXPECT_FALSE(ok_enabled());
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_EQ(window.text(kPreviewM), preview);

  // One character over the limit of 30, which does raise a box.
  type(kStringM, std::string(31, '0'));
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "String length must <= 30");
  EXPECT_EQ(prompter.boxes[0].caption, "Error");
  EXPECT_FALSE(ok_enabled());

  // Four hex digits are already at their maximum, so there is no next value to preview.
  type(kStringM, "CKF3AFFFF-AF");
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(prompter.boxes[1].text, "\r\nReach max number in , stop! \r\n");
  EXPECT_FALSE(ok_enabled());

  // The dash splits the stars into two groups, so there is no single number to count up.
  type(kMarkerM, "CKF3A**-**AF");
  EXPECT_EQ(prompter.boxes.back().text, "\r\n * must be continuity (  CKF3A**-**AF )\r\n");
  click(kAutoM, false);  // no Auto+1: no contiguity check, the string stands
  EXPECT_TRUE(ok_enabled());

  // This check holds even with Auto+1 off, unlike the two before it.
  type(kStringM, "CKF3A0005-A\xE2\x82\xAC");  // the euro sign has no 8-bit code here
  EXPECT_EQ(prompter.boxes.back().text, "The character \"\xE2\x82\xAC\" cannot be stored in a rule file.");
  EXPECT_FALSE(ok_enabled());
  type(kStringM, "CKF3A0005-AF");
  EXPECT_TRUE(ok_enabled());
}

// The seeded files end in a line break and the written ones do not, so the comparisons also prove
// that each file was rewritten. Bin must survive because the dialog changes only its own keys.
TEST_F(StringRuleDlgTest, OkWritesTheKeysAndAllThreeRuleFiles) {
  open();
  type(kStringM, "CKF3A0100-AF");
  click(kEnableP, false);
  EXPECT_FALSE(window.enabled(1002));
  click(kDecimalM, true);
  dialog.on_command(window, string_rule_ids::kOk);

  EXPECT_EQ(window.result(), ui::IDOK);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "Save OK");
  EXPECT_EQ(TestEnv::read_file(env.home() / "iManufacturer.txt"), "CKF3A****-AF\r\nCKF3A0100-AF");
  // A switched-off kind keeps its preview and its file is written too.
  EXPECT_EQ(TestEnv::read_file(env.home() / "iProduct.txt"), "CKF3A****-AF\r\nCKF3A0005-AF");
  EXPECT_EQ(TestEnv::read_file(env.home() / "iSerialNumber.txt"), "CKF3A****-AF\r\nCKF3A0005-AF");

  const std::filesystem::path f = settings();
  // Rule type is stored as 1 for decimal and 0 for hex.
  EXPECT_EQ(config::read_int(f, config::keys::iMBurnRuleType), 1);
  EXPECT_EQ(config::read_int(f, config::keys::iPBurnRuleType), 0);
  EXPECT_EQ(config::read_int(f, config::keys::iSBurnRuleType), 1);
  EXPECT_EQ(config::read_int(f, config::keys::iMBurn), 1);
  EXPECT_EQ(config::read_int(f, config::keys::iPBurn), 0);
  EXPECT_EQ(config::read_int(f, config::keys::iSBurn), 0);
  EXPECT_EQ(config::read_int(f, config::keys::iMAutoPlus), 1);
  EXPECT_EQ(config::read_int(f, config::keys::iPAutoPlus), 0);
  EXPECT_EQ(config::read_int(f, config::keys::SwapIMIS), 0);
  EXPECT_EQ(config::read_text(f, config::keys::BIN), "fw.bin");
  EXPECT_EQ(rules_set[StringKind::kManufacturer].rule_type, RuleType::kDecimal);
  EXPECT_EQ(rules_set[StringKind::kProduct].burn, 0);
}

// Compares whole files, so a rewrite with equal values or an added key would also fail.
TEST_F(StringRuleDlgTest, CancelWritesNothing) {
  open();
  type(kStringM, "CKF3A0100-AF");
  dialog.on_command(window, string_rule_ids::kCancel);
  EXPECT_EQ(window.result(), ui::IDCANCEL);
  EXPECT_EQ(TestEnv::read_file(env.home() / "iManufacturer.txt"), "CKF3A****-AF\r\nCKF3A0005-AF\r\n");
  EXPECT_EQ(TestEnv::read_file(settings()), "[SETTING]\r\nBin=fw.bin\r\n");
}

TEST_F(StringRuleDlgTest, AKindWithoutARuleFileBlocksOkOnlyWhileItIsWritten) {
  // Removed before open(), so the dialog finds no rule to load.
  std::filesystem::remove(env.home() / "iProduct.txt");
  open();
  EXPECT_EQ(window.text(1002), "");
  EXPECT_FALSE(ok_enabled());  // iProduct is written: it needs its rule
  click(kEnableP, false);
  EXPECT_TRUE(ok_enabled());
  dialog.on_command(window, string_rule_ids::kOk);
  // A switched-off kind without a rule is skipped on saving, so no empty file appears.
  EXPECT_FALSE(std::filesystem::exists(env.home() / "iProduct.txt"));
  EXPECT_EQ(prompter.boxes.back().text, "Save OK");
}

TEST_F(StringRuleDlgTest, ARuleFileThatCannotBeWrittenIsReported) {
  rules_set[StringKind::kSerialNumber].file = "missing/iSerialNumber.txt";
  env.write_file("home/missing/iSerialNumber.txt", "SN**\r\nSN01\r\n");
  open();
  // An ordinary file takes the folder's place, so the path below it cannot be created whatever
  // rights the test runs with.
  std::filesystem::remove_all(env.home() / "missing");
  env.write_file("home/missing", "");
  dialog.on_command(window, string_rule_ids::kOk);
  // The dialog still closes with OK; the failure shows only in the last box.
  EXPECT_EQ(window.result(), ui::IDOK);
  EXPECT_EQ(prompter.boxes.back().caption, "Error");
  EXPECT_NE(prompter.boxes.back().text.find("missing/iSerialNumber.txt"), std::string::npos);
}

}  // namespace
}  // namespace burnbox::rules
