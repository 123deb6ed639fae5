#include "definitions/custom_flash_dialog.h"

#include <gtest/gtest.h>

#include "cmd_fake_camera.h"
#include "platform/profile.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"
#include "ui/event_loop.h"

namespace burnbox::flash {
namespace {

namespace fs = std::filesystem;
using namespace definitions::custom_flash_ids;
using testing::FakeCamera;

class CustomFlashDialogTest : public burnbox::testing::EnvTest {
 protected:
  CustomFlashDialogTest() : window(loop, prompter) {}

  void open(XuLink* camera) {
    dialog = std::make_unique<definitions::CustomFlashDialog>(camera, env.home());
    dialog->on_init(window);
  }
  fs::path file(const std::string& name) const { return env.home() / "extension" / (name + ".ini"); }
  std::string value(const std::string& name, const char* section, const char* key) const {
    return platform::get_private_profile_string(file(name), section, key, "<missing>", 260);
  }
  std::string last_message() const { return prompter.boxes.empty() ? "" : prompter.boxes.back().text; }
  void select(const std::string& name) {
    for (int row = 0; row < window.row_count(kDefinitionList); ++row) {
      if (window.cell(kDefinitionList, row, 0) == name) window.select_row(kDefinitionList, row);
    }
  }

  ui::EventLoop loop;
  ui::ScriptedPrompter prompter;
  ui::Window window;
  std::unique_ptr<definitions::CustomFlashDialog> dialog;
};

TEST_F(CustomFlashDialogTest, OpensWithDefaultsAndDetectsTheCamerasId) {
  env.write_file("home/extension/b.ini", "");
  env.write_file("home/extension/a.ini", "");
  env.write_file("home/extension/c.dat", "");
  FakeCamera camera(camera::FamilyCode::kH, 0x81);
  camera.answer_9f = {0xC8, 0x40, 0x14};
  open(&camera);
  EXPECT_EQ(window.text(kNameEdit), "Custom flash");
  EXPECT_EQ(window.text(kFirstCommandEdit), "0");
  EXPECT_EQ(window.text(kAaiProgramEdit), "FF");
  EXPECT_EQ(window.text(kEwsrEdit), "FF");
  EXPECT_EQ(window.text(kPp32Edit), "0");
  EXPECT_EQ(window.text(kRdidText), "Read 0x9F : 0xC8, 0x40, 0x14");
  EXPECT_EQ(window.text(kFirstIdEdit + 2), "14");
  // The .dat file is not listed, and a comes before b although b was written first.
  ASSERT_EQ(window.row_count(kDefinitionList), 2);
  EXPECT_EQ(window.cell(kDefinitionList, 0, 0), "a");

  FakeCamera silent(camera::FamilyCode::kH, 0x81);
  silent.answer_90 = {0, 0, 0};
  open(&silent);
  EXPECT_EQ(window.text(kRdidText), "Auto detect RDID fail.");
  // The ID of the first camera is gone, although the window is the same.
  EXPECT_EQ(window.text(kFirstIdEdit), "0");
  open(nullptr);
  EXPECT_EQ(window.text(kRdidText), "RDID : ?, ?, ?");
}

TEST_F(CustomFlashDialogTest, SaveWritesTheKeysAndLoadReadsThemBack) {
  open(nullptr);
  window.set_text(kNameEdit, "abc");
  window.set_text(kFirstIdEdit, "c8");
  // Command fields are numbered in the order of the keys: READ, FAST_READ, RDSR, WREN, WRDI,
  // SECTOR_ERASE, so the sixth has offset 5.
  window.set_text(kFirstCommandEdit + 5, "20");
  // The check box is stored as the command 02, and loading that value sets the box again.
  window.set_checked(kPage32Check, true);
  dialog->save(window);
  EXPECT_TRUE(prompter.boxes.empty()) << last_message();
  EXPECT_EQ(value("abc", "EXTENSION_TYPE", "NAME"), "abc");
  EXPECT_EQ(value("abc", "EXTENSION_TYPE", "CUSTOM_FLASH"), "1");
  EXPECT_EQ(value("abc", "FLASH_ID", "MANU_ID"), "c8");
  EXPECT_EQ(value("abc", "FLASH_COMMAND", "SECTOR_ERASE"), "20");
  EXPECT_EQ(value("abc", "FLASH_COMMAND", "PP32"), "02");
  ASSERT_EQ(window.row_count(kDefinitionList), 1);

  // A fresh opening puts the defaults back, so the values checked below must come from the file.
  open(nullptr);
  select("abc");
  dialog->load(window);
  EXPECT_EQ(window.text(kNameEdit), "abc");
  EXPECT_EQ(window.text(kFirstIdEdit), "c8");
  EXPECT_EQ(window.text(kEwsrEdit), "FF");
  EXPECT_TRUE(window.checked(kPage32Check));
}

TEST_F(CustomFlashDialogTest, SaveChecksEachFieldAndKeepsWhatWasWrittenBefore) {
  open(nullptr);
  window.set_text(kNameEdit, "abc");
  window.set_text(kFirstIdEdit, "C2");
  // Fields are checked and written one after another. The ID comes before the commands, so it is
  // in the file by the time the three characters of READ are refused, and READ itself is not
  // written.
  window.set_text(kFirstCommandEdit, "FFF");
  dialog->save(window);
  EXPECT_EQ(last_message(),
            "Incorrect READ command , its character can only be 0~9, a~f (A~F), its length can only <= 2");
  EXPECT_EQ(prompter.boxes.back().caption, "Error");
  EXPECT_EQ(value("abc", "FLASH_ID", "MANU_ID"), "C2");
  EXPECT_EQ(value("abc", "FLASH_ID", "DEVICE_ID"), "0");
  EXPECT_EQ(value("abc", "FLASH_COMMAND", "READ"), "<missing>");

  window.set_text(kFirstCommandEdit, "03");
  window.set_text(kFirstIdEdit + 1, "x");
  dialog->save(window);  // the file exists: the default answer is No
  EXPECT_EQ(last_message(), "save abort");
  EXPECT_EQ(value("abc", "FLASH_COMMAND", "READ"), "<missing>");
  // With a Yes the save starts over and stops at the x in the instruction field, which comes
  // before the corrected READ.
  prompter.answers = {ui::Answer::kYes};
  dialog->save(window);
  EXPECT_NE(last_message().find("Incorrect INSTRUCTION command"), std::string::npos) << last_message();
}

TEST_F(CustomFlashDialogTest, SaveRefusesNamesThatLeaveTheFolderAndAFileInItsWay) {
  open(nullptr);
  // Joined to the extension folder, this name would put the file one level up, in the home
  // directory.
  window.set_text(kNameEdit, "../escape");
  dialog->save(window);
  EXPECT_FALSE(fs::exists(env.home() / "escape.ini"));
  EXPECT_EQ(prompter.boxes.back().caption, "Error");

  // The folder has to go first, so that a plain file can take its path and make creating the
  // directory fail.
  fs::remove_all(env.home() / "extension");
  env.write_file("home/extension", "a file where the folder should be");
  window.set_text(kNameEdit, "abc");
  dialog->save(window);
  EXPECT_EQ(prompter.boxes.back().caption, "save error");
  // Only the start of the message is compared, because the reason behind it comes from the system.
  EXPECT_EQ(last_message().rfind("create extension directory fail.\nReason : ", 0), 0u) << last_message();
}

TEST_F(CustomFlashDialogTest, LoadAndDeleteNeedTheFile) {
  env.write_file("home/extension/abc.ini", "[EXTENSION_TYPE]\nNAME=abc\n");
  open(nullptr);
  select("abc");
  dialog->remove(window);  // answered No
  EXPECT_EQ(last_message(), "delete abort");
  EXPECT_TRUE(fs::exists(file("abc")));
  prompter.answers = {ui::Answer::kYes};
  dialog->remove(window);
  // The question is still the last box, so a successful delete shows no message of its own.
  EXPECT_EQ(prompter.boxes[prompter.boxes.size() - 1].text.rfind("Delete \"", 0), 0u);
  EXPECT_FALSE(fs::exists(file("abc")));
  EXPECT_EQ(window.row_count(kDefinitionList), 0);

  env.write_file("home/extension/gone.ini", "");
  // The file was made behind the dialog's back, so the list is filled again before its row can be
  // selected.
  dialog->fill_list(window);
  select("gone");
  // The row now names a file that no longer exists, which load and remove must both report.
  fs::remove(file("gone"));
  dialog->load(window);
  EXPECT_EQ(last_message(), "load fail");
  dialog->remove(window);
  EXPECT_EQ(last_message(), "file not found");
}

}  // namespace
}  // namespace burnbox::flash
