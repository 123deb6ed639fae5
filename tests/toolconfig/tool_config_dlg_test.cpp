/*
 * Drives the tool configuration dialog without a screen: a test writes a settings file, opens the
 * dialog on an in-memory window, changes controls and sends the commands a user would cause, then
 * checks the window, the recorded message boxes and the file on disk. The fixture gives each test
 * its own folder tree, and the scripted prompter stands in for the operator. Controls have to be
 * changed before their command is sent, because the command handler finds the new state in the
 * window. Saved values are read back from the file, not from the dialog.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings_access.h"
#include "platform/profile.h"
#include "rules/string_rule_dialog.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"
#include "toolconfig/tool_config_dialog.h"
#include "toolconfig/tool_config_ids.h"

namespace burnbox::toolconfig {
namespace {

using burnbox::testing::EnvTest;
using burnbox::testing::TestEnv;
namespace keys = config::keys;

// Member order matters here: the window is built from the loop and the prompter, and the dialog
// from the rules, so those are declared ahead of them.
class ToolConfigTest : public EnvTest {
 protected:
  ToolConfigTest() : window(loop, prompter) {}

  // The file has to be in place before the dialog initialises, and its path is the one the dialog
  // was constructed with.
  void open(const std::string& contents) {
    env.write_file("home/setting.ini", contents);
    open();
  }
  void open() { dialog.on_init(window); }
  // Sets the box first and then sends its command, since setting the state is a separate step from
  // notifying the dialog.
  void click(int id, bool checked) {
    window.set_checked(id, checked);
    dialog.on_command(window, id);
  }
  void select(int row) {
    window.select_row(ids::kDeviceList, row);
    dialog.on_command(window, ids::kDeviceList);
  }
  void edit(int row, int column, const std::string& text) { dialog.end_cell_edit(window, row, column, text); }
  // Texts come back in the order the boxes appeared, so comparing the whole list also checks the
  // sequence.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const ui::MessageBox& box : prompter.boxes) texts.push_back(box.text);
    return texts;
  }
  std::filesystem::path settings() const { return env.home() / "setting.ini"; }
  // The fallback text tells a key that is absent from one that is stored empty.
  std::string device(const std::string& key) const {
    return platform::get_private_profile_string(settings(), "DEVICE", key, "<none>", 520);
  }
  // Reads the text of the selected row, so a test can name the value the user sees instead of a
  // row index.
  std::string shown(int id) const { return window.cell(id, window.selected_row(id), 0); }

  ui::EventLoop loop;
  ui::ScriptedPrompter prompter;
  ui::Window window;
  config::StringRuleSet rules;
  ToolConfigDialog dialog{env.home() / "setting.ini", rules};
};

TEST_F(ToolConfigTest, OpeningWithoutASettingsFileShowsTheDefaults) {
  open();
  EXPECT_EQ(window.title(), "Tool Config v2.0.3.3c");
  EXPECT_EQ(shown(ids::kMaxCameraCount), "8");
  EXPECT_EQ(shown(ids::kPreviewTime), "5");
  EXPECT_EQ(window.text(ids::kPreviewWidth), "640");
  EXPECT_EQ(window.text(ids::kPreviewHeight), "480");
  EXPECT_EQ(window.text(ids::kGlobalBin), "sf.bin");
  EXPECT_EQ(window.text(1077), "iManufacturer.txt");
  EXPECT_EQ(window.text(1078), "iProduct.txt");
  EXPECT_EQ(window.text(1079), "iSerialNumber.txt");
  // Every box starts clear; the id is streamed into the failure message because the loop would
  // otherwise hide which one was set.
  for (int box : {1053, 1054, 1059, 1063, 1064, 1065, 1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074, 1075}) {
    EXPECT_FALSE(window.checked(box)) << box;
  }
  EXPECT_EQ(window.row_count(ids::kDeviceList), 0);
  ASSERT_EQ(window.control(ids::kDeviceList).columns.size(), 8u);
  EXPECT_EQ(window.control(ids::kDeviceList).columns[7], "Bin(Empty to load global)");
  EXPECT_FALSE(window.enabled(ids::kDeviceList));
  // The preview time stays disabled until preview after download is ticked, which is clear by
  // default.
  EXPECT_FALSE(window.enabled(ids::kPreviewTime));
}

// The two fallbacks differ in kind: a camera count of 12 shows 4, although a missing count shows
// 8, while a preview time of 0 shows the same 5 as a missing one.
TEST_F(ToolConfigTest, OutOfRangeCountsShowTheirFallbacks) {
  open("[SETTING]\nMultiDeviceCount=12\n[PREVIEW]\nPreviewTime=0\n");
  EXPECT_EQ(shown(ids::kMaxCameraCount), "4");
  EXPECT_EQ(shown(ids::kPreviewTime), "5");
}

TEST_F(ToolConfigTest, CheckBoxesEnableWhatDependsOnThem) {
  // The file asks for both download all and preview, but without multiple mode the preview box
  // comes up clear and disabled.
  open("[SETTING]\nDownloadAll=1\n[PREVIEW]\nPreview=1\n");
  EXPECT_FALSE(window.checked(ids::kPreviewAfterDownload));
  EXPECT_FALSE(window.enabled(ids::kPreviewAfterDownload));
  EXPECT_FALSE(window.enabled(ids::kPopupPreview));

  // Turning multiple mode on clears download all, disables nine boxes and makes the camera count
  // and preview available.
  click(ids::kMultipleMode, true);
  EXPECT_FALSE(window.checked(ids::kDownloadAll));
  for (int id : {1070, 1071, 1068, 1067, 1069, 1072, 1073, 1074, 1075}) EXPECT_FALSE(window.enabled(id)) << id;
  EXPECT_TRUE(window.enabled(ids::kMaxCameraCount));
  EXPECT_TRUE(window.enabled(ids::kPreviewAfterDownload));

  // The controls open in a chain: multiple mode frees the preview box, that box frees the time,
  // and the size waits for the pop-up box as well.
  click(ids::kPreviewAfterDownload, true);
  EXPECT_TRUE(window.enabled(ids::kPreviewTime));
  EXPECT_FALSE(window.enabled(ids::kPreviewWidth));
  click(ids::kPopupPreview, true);
  EXPECT_TRUE(window.enabled(ids::kPreviewWidth));

  click(ids::kMultipleMode, false);
  click(ids::kDownloadAll, true);
  // Download all clears the preview box and closes the rest of the chain, though the test never
  // unticks the pop-up box itself.
  EXPECT_FALSE(window.checked(ids::kPreviewAfterDownload));
  EXPECT_FALSE(window.enabled(ids::kPreviewAfterDownload));
  EXPECT_FALSE(window.enabled(ids::kPreviewTime));
  EXPECT_FALSE(window.enabled(ids::kPreviewWidth));
}

TEST_F(ToolConfigTest, SaveWritesEveryValueAndEndsWithOk) {
  open("[SETTING]\nBin=fw.bin\nWriteLog=1\n[PREVIEW]\nPreviewWidth=800\nPreviewHeight=600\n");
  click(ids::kAutoDownload, true);
  click(ids::kAutoUpdateSerialNumber, true);
  // Rows count from zero and the choices from one, so row 2 is saved as a count of 3.
  window.select_row(ids::kMaxCameraCount, 2);
  dialog.on_command(window, ids::kSave);

  EXPECT_EQ(window.result(), ui::IDOK);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "Please reopen application to accept new configuration.");
  EXPECT_EQ(prompter.boxes[0].caption, "Setting has been saved");
  const auto f = settings();
  EXPECT_EQ(config::read_text(f, keys::BIN), "fw.bin");
  EXPECT_EQ(config::read_int(f, keys::AutoDL), 1);
  EXPECT_EQ(config::read_int(f, keys::iSBurn), 1);
  // The opened file had no such key: the save also writes the default name that the dialog was
  // showing.
  EXPECT_EQ(config::read_text(f, keys::iSFile), "iSerialNumber.txt");
  EXPECT_EQ(config::read_int(f, keys::MultiDeviceCount), 3);
  EXPECT_EQ(config::read_int(f, keys::PreviewTimeToolConfig), 5);
  EXPECT_EQ(config::read_int(f, keys::DeviceSetCount), 0);
  EXPECT_EQ(config::read_int(f, keys::WriteLog), 1);  // keys the dialog does not edit stay
  // Without the pop-up the stored size gives way to 640 x 480.
  EXPECT_EQ(config::read_int(f, keys::PreviewWidth), 640);
  EXPECT_EQ(config::read_int(f, keys::PreviewHeightMulti), 480);
}

TEST_F(ToolConfigTest, FailedChecksAreReportedButEverythingIsSaved) {
  // The pop-up is on so that the typed size is kept and checked; without it a save would replace
  // the size with 640 x 480.
  open("[PREVIEW]\nPreviewPopup=1\n");
  window.set_text(ids::kGlobalBin, "");
  click(ids::kAutoUpdateManufacturer, true);
  // Control 1077 holds the manufacturer file name, so the ticked box now has no file to go with
  // it.
  window.set_text(1077, "");
  window.set_text(ids::kPreviewWidth, "64x0");
  window.set_text(ids::kPreviewHeight, "");
  dialog.on_command(window, ids::kSave);

  // The failed checks keep the dialog from ending with OK, even though the file is written.
  EXPECT_EQ(window.result(), ui::IDCANCEL);
  // The four errors come in a fixed order, and the notice about reopening still follows them.
  EXPECT_EQ(messages(), (std::vector<std::string>{"Error Global bin", "Auto Update iM is enabled but no file.",
                                                  "Preview window width can be numeric characters only.",
                                                  "Preview window height can be numeric characters only.",
                                                  "Please reopen application to accept new configuration."}));
  EXPECT_EQ(prompter.boxes[0].caption, "Error");
  EXPECT_EQ(prompter.boxes[0].icon, ui::MessageIcon::kError);
  // Read as text, because an integer read could not show that 64x0 was stored exactly as typed.
  EXPECT_EQ(platform::get_private_profile_string(settings(), "PREVIEW", "PreviewWidth", "", 20), "64x0");
  EXPECT_EQ(config::read_int(settings(), keys::iMBurn), 1);
}

TEST_F(ToolConfigTest, DeviceSetRowsAreCheckedAndRewritten) {
  open("[SETTING]\nFindDeviceInSet=1\nDeviceSetCount=1\n[DEVICE]\nBACKEND_1=alpha\nVID_1=1234\nREV_1=40\n");
  EXPECT_EQ(window.cell(ids::kDeviceList, 0, 1), "alpha");
  // Columns 3, 4 and 5 end up in the keys PID, BCD and NEW_VID of the row's set; this PID is one
  // digit too long.
  edit(0, 3, "12345");
  edit(0, 4, "0x100");
  edit(0, 5, "00001234");
  dialog.end_cell_edit(window, 0, 1, std::nullopt);  // a cancelled edit keeps the cell
  // Row -1 stands for no row, and the edit must change nothing.
  dialog.end_cell_edit(window, -1, 1, "below the rows");
  dialog.on_command(window, ids::kSave);

  EXPECT_EQ(window.result(), ui::IDCANCEL);
  EXPECT_EQ(messages().front(),
            "Error Set 1 : Incorrect PID\nIts character can only be 0~9, a~f (A~F)\nIts length can only <= 4");
  EXPECT_EQ(device("BACKEND_1"), "alpha");
  EXPECT_EQ(device("VID_1"), "1234");
  // The PID is stored despite its error, whereas the 0x100 typed for BCD leaves no key behind.
  EXPECT_EQ(device("PID_1"), "12345");
  EXPECT_EQ(device("BCD_1"), "<none>");
  EXPECT_EQ(device("NEW_VID_1"), "00001234");
  // REV was only in the file and survives the rewrite; TOFU was not there at all and is written as
  // FF.
  EXPECT_EQ(device("REV_1"), "40");
  EXPECT_EQ(device("TOFU_1"), "FF");
}

// The limit is on the value, not on the length alone: 00001234 passes because its leading zeros
// add nothing, while 10000 is 65536 and too large for four digits.
TEST(ValidIdCell, AcceptsUpToFourHexDigitsOfValue) {
  for (const char* good : {"", "0", "1234", "ffff", "FFFF", "00001234", "00000000000000001234"}) {
    EXPECT_TRUE(valid_id_cell(good)) << good;
  }
  // 100000000 needs 33 bits, so a parser that wrapped at 32 would take it for zero. The last entry
  // is 1234 again, with one leading zero more than the longest accepted form.
  for (const char* bad : {"10000", "100000000", "12 4", "0x1234", "12G4", "000000000000000001234"}) {
    EXPECT_FALSE(valid_id_cell(bad)) << bad;
  }
}

// The sets go from a, b, c, d to a, c, d, then gain e, then lose a, which leaves c, d, e as sets 1
// to 3. Values with no column to edit must move with their set, or c would pick up another set's
// data.
TEST_F(ToolConfigTest, DeletingASetRenumbersTheRowsAndKeepsTheirHiddenKeys) {
  open(
      "[SETTING]\nFindDeviceInSet=1\nDeviceSetCount=4\n[DEVICE]\n"
      "BACKEND_1=a\nBACKEND_2=b\nTOFU_2=22\nBACKEND_3=c\nTOFU_3=33\nNEW_BCD_3=0102\nBACKEND_4=d\n");
  EXPECT_EQ(window.text(ids::kDelete), "Delete");
  // Row 1 is set 2, as the button's caption confirms: rows count from zero and set numbers from
  // one.
  select(1);
  EXPECT_EQ(window.text(ids::kDelete), "Delete [Set 2]");
  EXPECT_TRUE(window.enabled(ids::kDelete));
  dialog.on_command(window, ids::kDelete);
  // Deleting leaves no row selected, so a second press cannot remove the row that moved up.
  EXPECT_FALSE(window.enabled(ids::kDelete));
  ASSERT_EQ(window.row_count(ids::kDeviceList), 3);
  // The first column is renumbered at once, without waiting for a save.
  EXPECT_EQ(window.cell(ids::kDeviceList, 1, 0), "2");
  EXPECT_EQ(window.cell(ids::kDeviceList, 2, 0), "3");
  dialog.on_command(window, ids::kAdd);
  EXPECT_EQ(window.cell(ids::kDeviceList, 3, 0), "4");
  edit(3, 1, "e");
  // The Delete key in the list deletes the selected row the same way.
  select(0);
  dialog.delete_key(window);
  EXPECT_EQ(window.cell(ids::kDeviceList, 0, 0), "1");
  EXPECT_EQ(window.cell(ids::kDeviceList, 0, 1), "c");

  dialog.on_command(window, ids::kSave);
  EXPECT_EQ(config::read_int(settings(), keys::DeviceSetCount), 3);
  EXPECT_EQ(device("BACKEND_1"), "c");
  // The 33 was stored under set 3 and has followed c to set 1, as has its NEW_BCD value.
  EXPECT_EQ(device("TOFU_1"), "33");
  EXPECT_EQ(device("NEW_BCD_1"), "0102");
  EXPECT_EQ(device("BACKEND_2"), "d");
  EXPECT_EQ(device("BACKEND_3"), "e");
  // The old set 3 key must be gone, or the added set e would inherit the 33 that belongs to c.
  EXPECT_EQ(device("TOFU_3"), "<none>");
  // Numbers beyond the new count of 3 are removed from the file as well.
  EXPECT_EQ(device("BACKEND_4"), "<none>");
}

TEST_F(ToolConfigTest, BrowsingKeepsBareNamesOnlyForFilesOfTheProgramFolder) {
  open();
  env.write_file("home/fw.bin", "");
  env.write_file("elsewhere/fw.bin", "");
  env.write_file("elsewhere/other.bin", "");
  // One answer for each browse: a file in the program folder, two outside it, and a cancelled
  // dialog.
  prompter.choices = {(env.home() / "fw.bin").string(), (env.root() / "elsewhere/other.bin").string(),
                      (env.root() / "elsewhere/fw.bin").string(), std::nullopt};
  // The third path shares its name with a file in the program folder and must stay complete, or it
  // would point to the wrong one. The cancelled fourth browse keeps the third result.
  const std::vector<std::string> expected = {"fw.bin", (env.root() / "elsewhere/other.bin").string(),
                                             (env.root() / "elsewhere/fw.bin").string(),
                                             (env.root() / "elsewhere/fw.bin").string()};
  for (const std::string& value : expected) {
    dialog.on_command(window, ids::kBrowseBin);
    EXPECT_EQ(window.text(ids::kGlobalBin), value);
  }
  EXPECT_EQ(prompter.dialogs[0].filter, "BIN Files|*.bin||");
  // The dialog opens on the program folder with a wildcard rather than on the current file name.
  EXPECT_EQ(prompter.dialogs[0].initial_path, (env.home() / "*.bin").string());
}

// Both dialogs write the same flag. The string rule dialog stores 1, this dialog's box stays
// clear, and the later save puts back 0, so the last dialog to save decides.
TEST_F(ToolConfigTest, SaveAfterTheStringRuleDialogWritesThisDialogsBurnFlag) {
  env.write_file("home/iManufacturer.txt", "M*\r\nM1\r\n");
  env.write_file("home/iProduct.txt", "P*\r\nP1\r\n");
  env.write_file("home/iSerialNumber.txt", "S*\r\nS1\r\n");
  open("[STRING]\niMBurn=0\n");
  rules = config::load_string_rule_set(settings());
  dialog.set_string_rule_runner([this](ui::Window& parent, config::StringRuleSet& set, const std::filesystem::path& f) {
    ui::Window child(parent.loop(), parent.prompter());
    rules::StringRuleDialog string_rules(set, f);
    // Posted before the modal run starts, so that the ticks and the OK happen while it is running.
    // The captured references stay valid because the run returns before the child and its dialog
    // leave scope.
    child.post([&] {
      child.set_checked(1140, true);
      string_rules.on_command(child, 1140);
      string_rules.on_command(child, rules::string_rule_ids::kOk);
    });
    child.run_modal(string_rules);
  });
  dialog.on_command(window, ids::kStringRule);
  // The child's OK has already reached the file, while the parent's box still shows what it
  // loaded.
  EXPECT_EQ(config::read_int(settings(), keys::iMBurn), 1);
  EXPECT_FALSE(window.checked(ids::kAutoUpdateManufacturer));
  dialog.on_command(window, ids::kSave);
  EXPECT_EQ(config::read_int(settings(), keys::iMBurn), 0);
}

// The burn boxes show a stored flag as the jobs read it: a 2 rewrites no
// string, so its box is clear, and a save does not turn the rewrite on.
TEST_F(ToolConfigTest, BurnFlagsOtherThanOneShowAndSaveAsOff) {
  open("[STRING]\niMBurn=2\niPBurn=1\niSBurn=-1\n");
  EXPECT_FALSE(window.checked(ids::kAutoUpdateManufacturer));
  EXPECT_TRUE(window.checked(ids::kAutoUpdateProduct));
  EXPECT_FALSE(window.checked(ids::kAutoUpdateSerialNumber));
  dialog.on_command(window, ids::kSave);
  // The save also normalises the file: the stored 2 and -1 both become 0.
  EXPECT_EQ(config::read_int(settings(), keys::iMBurn), 0);
  EXPECT_EQ(config::read_int(settings(), keys::iPBurn), 1);
  EXPECT_EQ(config::read_int(settings(), keys::iSBurn), 0);
}

TEST_F(ToolConfigTest, ResetAndCloseDropUnsavedEdits) {
  open("[SETTING]\nBin=fw.bin\n");
  window.set_text(ids::kGlobalBin, "other.bin");
  // Adds an empty row, so that the reset has a list change to undo as well as a text change.
  dialog.on_command(window, ids::kAdd);
  dialog.on_command(window, ids::kReset);
  // Reset goes back to the stored values, not to the defaults, which would show sf.bin.
  EXPECT_EQ(window.text(ids::kGlobalBin), "fw.bin");
  EXPECT_EQ(window.row_count(ids::kDeviceList), 0);
  window.set_text(ids::kGlobalBin, "other.bin");
  dialog.on_command(window, ids::kClose);
  EXPECT_EQ(window.result(), ui::IDCANCEL);
  // Comparing the whole file shows that neither reset nor close wrote anything, not even default
  // keys.
  EXPECT_EQ(TestEnv::read_file(settings()), "[SETTING]\nBin=fw.bin\n");
}

TEST_F(ToolConfigTest, ASettingsFileThatCannotBeWrittenIsNotReportedAsSaved) {
  // A folder cannot be opened as a file for writing, so this makes the save fail without touching
  // permissions.
  ToolConfigDialog folder_dialog(env.home(), rules);  // no settings file found: the folder itself
  folder_dialog.on_init(window);
  folder_dialog.on_command(window, ids::kSave);
  EXPECT_EQ(window.result(), ui::IDCANCEL);
  // The last box is the error, so no notice of a successful save follows it.
  EXPECT_EQ(prompter.boxes.back().caption, "Error");
  EXPECT_EQ(prompter.boxes.back().text, "Could not write the settings file " + env.home().string() + ".");
}

}  // namespace
}  // namespace burnbox::toolconfig
