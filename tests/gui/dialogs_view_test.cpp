/*
 * Drives the tool config, string rule and custom flash dialogs through their real Qt widgets, and
 * a preview view fed by a simulated camera. For a dialog, run() shows it modally while a timer on
 * the same loop advances a Script, whose steps click and type as an operator would. The tests then
 * check what the dialog left on disk, since that is the result that outlives the window. The
 * preview test has no dialog loop, so it pumps Qt events itself and passes the notifications on to
 * the view.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "camera/camera_list.h"
#include "camera/capture_preview.h"
#include "camera/count_cameras.h"
#include "camera/preview_notice.h"
#include "config/string_rule_set.h"
#include "definitions/custom_flash_dialog.h"
#include "gui/edit_list.h"
#include "gui/gui_fixture.h"
#include "gui/preview_view.h"
#include "rules/string_rule_dialog.h"
#include "toolconfig/tool_config_dialog.h"
#include "toolconfig/tool_config_ids.h"

namespace burnbox::gui::testing {
namespace {

// A dialog run modally with the front end, driven by a script on its loop.
class DialogView : public GuiTest {
 protected:
  // Blocks until the dialog ends and returns its result. The window closes by itself only after
  // the last step, so each step's ready condition must come true at some point. A failed ASSERT
  // inside a step leaves just that step; the script still counts it as run and goes on.
  int run(ui::Controller& dialog, Script& script) {
    ui::EventLoop loop;
    attach(loop);
    ui::Window window(loop, prompter);
    window_ = &window;
    constexpr uint64_t kWatchTimer = 0xFFFF0002;
    bool closing = false;
    loop.set_timer(kWatchTimer, 20, [&] {
      // The view may not exist yet on early ticks, and steps dereference it. Once closing is set,
      // later ticks must not close the window a second time.
      if (closing || view() == nullptr) return;
      if (script()) {
        closing = true;
        // A last step that clicked Save or OK may have ended the window already; closing it again
        // is skipped so that the button's result stands.
        if (!window.ended()) view()->close();
      }
    });
    const int result = window.run_modal(dialog);
    loop.kill_timer(kWatchTimer);
    // The Window is local to run(), so the pointer is cleared before it dangles; view() then
    // returns null.
    window_ = nullptr;
    return result;
  }
  WindowView* view() const { return window_ == nullptr ? nullptr : presenter->view_of(*window_); }
  ui::Window& window() { return *window_; }

  ui::Window* window_ = nullptr;
};

using ToolConfigView = DialogView;

// Viewport coordinates, which is why click_cell() sends its click to the viewport and not to the
// list itself.
QPoint cell_centre(EditList& list, int row, int column) {
  return list.visualRect(list.model()->index(row, column)).center();
}

void click_cell(EditList& list, int row, int column) {
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell_centre(list, row, column));
}

TEST_F(ToolConfigView, DeviceSetCellsAreEditedInPlaceAndSaved) {
  settings(
      "[SETTING]\nBIN=sf.bin\nFindDeviceInSet=1\nDeviceSetCount=2\n[DEVICE]\nBACKEND_1=k\nVID_1=1111\nPID_1=2222\n"
      "BACKEND_2=m\nVID_2=3333\nPID_2=4444\n");
  config::StringRuleSet rules = config::load_string_rule_set(env.home() / "setting.ini");
  toolconfig::ToolConfigDialog dialog(env.home() / "setting.ini", rules);
  prompter.default_answer = ui::Answer::kOk;
  // Column numbers in the device list, used both for clicking and for reading cells back.
  constexpr int kVid = 2, kPid = 3;
  Script script;
  script.steps = {{[] { return true; },
                   [&] {
                     auto* list = find<EditList>(*view(), toolconfig::ids::kDeviceList);
                     ASSERT_NE(list, nullptr);
                     ASSERT_EQ(list->rowCount(), 2);
                     EXPECT_EQ(list->columnWidth(1), 160);
                     EXPECT_EQ(list->horizontalHeaderItem(7)->text(), "Bin(Empty to load global)");
                     // Enter stores.
                     click_cell(*list, 0, kVid);
                     ASSERT_TRUE(list->editor().is_open());
                     // The caret starts at the beginning: the operator selects the old text to replace it.
                     QTest::keyClick(&list->editor(), Qt::Key_A, Qt::ControlModifier);
                     EXPECT_EQ(list->editor().geometry().left(),
                               list->visualRect(list->model()->index(0, kVid)).left());
                     QTest::keyClicks(&list->editor(), "ABCD");
                     // Width with four characters typed, to compare with the width after twelve
                     // more.
                     const int narrow = list->editor().width();
                     QTest::keyClicks(&list->editor(), "EFGHIJKLMNOP");
                     EXPECT_GT(list->editor().width(), narrow) << "the editor widens while typing";
                     screenshot(*view(), "tool-config-editing-cell");
                     // Takes off the twelve characters E to P again, so that Enter stores ABCD.
                     for (int i = 0; i < 12; ++i) QTest::keyClick(&list->editor(), Qt::Key_Backspace);
                     QTest::keyClick(&list->editor(), Qt::Key_Return);
                     EXPECT_FALSE(list->editor().is_open());
                     EXPECT_EQ(window().cell(toolconfig::ids::kDeviceList, 0, kVid), "ABCD");
                     // Esc discards.
                     click_cell(*list, 1, kVid);
                     // Typed without selecting the old text first; it makes no difference, as Esc
                     // must bring back 3333 whatever was typed.
                     QTest::keyClicks(&list->editor(), "9999");
                     QTest::keyClick(&list->editor(), Qt::Key_Escape);
                     EXPECT_EQ(window().cell(toolconfig::ids::kDeviceList, 1, kVid), "3333");
                     // Leaving stores: a click on another cell.
                     click_cell(*list, 0, kPid);
                     QTest::keyClick(&list->editor(), Qt::Key_A, Qt::ControlModifier);
                     QTest::keyClicks(&list->editor(), "0BAD");
                     // One click does two things: it stores row 0's PID and opens the editor on
                     // row 1, which the Esc below has to close before the next check.
                     click_cell(*list, 1, kPid);
                     EXPECT_EQ(window().cell(toolconfig::ids::kDeviceList, 0, kPid), "0BAD");
                     QTest::keyClick(&list->editor(), Qt::Key_Escape);
                     // Delete in the editor deletes characters, not the row.
                     click_cell(*list, 1, 1);
                     // The same key removes a whole row when the list has the focus, so the row
                     // count is checked after the editor closes.
                     QTest::keyClick(&list->editor(), Qt::Key_Delete);
                     QTest::keyClick(&list->editor(), Qt::Key_Escape);
                     EXPECT_EQ(list->rowCount(), 2);
                     // Delete on the list removes the row at the selection mark.
                     list->setFocus();
                     // The last cell clicked was in row 1, so the second device goes and the
                     // edited first one stays to be saved.
                     QTest::keyClick(list, Qt::Key_Delete);
                     EXPECT_EQ(list->rowCount(), 1);
                     // The widget and the window's own record of the rows must agree, as a row
                     // removed from just one of them would leave the two out of step.
                     EXPECT_EQ(window().row_count(toolconfig::ids::kDeviceList), 1);
                     QTest::mouseClick(find<QPushButton>(*view(), toolconfig::ids::kSave), Qt::LeftButton);
                   }}};
  EXPECT_EQ(run(dialog, script), ui::IDOK);
  // Shows that the steps all ran; a dialog that ended early would leave next short of the end.
  EXPECT_EQ(script.next, script.steps.size());
  const std::string saved = burnbox::testing::TestEnv::read_file(env.home() / "setting.ini");
  EXPECT_NE(saved.find("VID_1=ABCD"), std::string::npos) << saved;
  EXPECT_NE(saved.find("PID_1=0BAD"), std::string::npos) << saved;
  EXPECT_NE(saved.find("DeviceSetCount=1"), std::string::npos) << saved;
  // The removed device's keys must leave the file too, not just drop out of the count.
  EXPECT_EQ(saved.find("VID_2"), std::string::npos) << saved;
}

using StringRuleView = DialogView;

TEST_F(StringRuleView, OkIsOfferedOnlyForValidGroupsAndSavesTheRuleFile) {
  settings("[SETTING]\nBIN=sf.bin\n[STRING]\niSBurn=1\niSFile=iSerialNumber.txt\n");
  config::StringRuleSet rules = config::load_string_rule_set(env.home() / "setting.ini");
  rules::StringRuleDialog dialog(rules, env.home() / "setting.ini");
  prompter.default_answer = ui::Answer::kOk;
  // The group for the serial number, the one that iSBurn and iSFile above set up.
  const rules::StringRuleGroupIds& serial = rules::kStringRuleGroups[2];
  Script script;
  script.steps = {{[] { return true; },
                   [&] {
                     WindowView& v = *view();
                     auto* ok = find<QPushButton>(v, rules::string_rule_ids::kOk);
                     auto* marker = find<QLineEdit>(v, serial.marker);
                     auto* string = find<QLineEdit>(v, serial.string);
                     ASSERT_NE(marker, nullptr);
                     EXPECT_TRUE(find<QCheckBox>(v, serial.burn_check)->isChecked());
                     // Marker and string of different lengths: no valid preview.
                     QTest::keyClicks(marker, "LINE-****");
                     // Seven characters against the marker's nine. The 00 typed next makes
                     // LINE-0100, nine as well, and OK becomes available.
                     QTest::keyClicks(string, "LINE-01");
                     EXPECT_FALSE(ok->isEnabled());
                     QTest::keyClicks(string, "00");
                     QTest::mouseClick(find<QCheckBox>(v, serial.auto_plus), Qt::LeftButton);
                     EXPECT_TRUE(ok->isEnabled());
                     // With auto plus on, the preview also shows the number that follows:
                     // LINE-0100 gives LINE-0101.
                     EXPECT_TRUE(window().text(serial.preview).find("LINE-0101") != std::string::npos)
                         << window().text(serial.preview);
                     screenshot(v, "string-rule");
                     QTest::mouseClick(ok, Qt::LeftButton);
                   }}};
  EXPECT_EQ(run(dialog, script), ui::IDOK);
  // The file holds the marker and the string as typed, LINE-0100; the number counted up is for the
  // preview and is not saved.
  EXPECT_EQ(burnbox::testing::TestEnv::read_file(env.home() / "iSerialNumber.txt"), "LINE-****\r\nLINE-0100");
}

using CustomFlashView = DialogView;

TEST_F(CustomFlashView, ShowsItsDefaultsAndSavesADefinition) {
  definitions::CustomFlashDialog dialog(nullptr, env.home());
  prompter.default_answer = ui::Answer::kOk;
  Script script;
  script.steps = {{[] { return true; },
                   [&] {
                     WindowView& v = *view();
                     EXPECT_EQ(find<QLineEdit>(v, definitions::custom_flash_ids::kNameEdit)->text(), "Custom flash");
                     EXPECT_EQ(find<QLineEdit>(v, definitions::custom_flash_ids::kAaiProgramEdit)->text(), "FF");
                     screenshot(v, "custom-flash");
                     QTest::mouseClick(find<QPushButton>(v, definitions::custom_flash_ids::kSaveButton),
                                       Qt::LeftButton);
                   }}};
  // The result is not looked at, because the saved file is the proof. Its name comes from the name
  // field, left at its default.
  run(dialog, script);
  EXPECT_TRUE(std::filesystem::exists(env.home() / "extension" / "Custom flash.ini"));
}

using PreviewFrames = GuiTest;

TEST_F(PreviewFrames, ThePreviewShowsTheBenchStreamAsItIsNotified) {
  sim({"new"});
  // Plugged with an image already in its flash, so that the camera has a stream to show.
  sim({"plug", "--port", "1", "--family", "k", "--image", sample_image("P1.bin", "SN0001").string()});
  std::unique_ptr<device::DevicePort> port = open_port();
  camera::CameraList list(*port);
  uint32_t count = 0;
  // The list is checked below.
  (void)camera::count_cameras(list, count);
  // Must stop the test here if it fails, as entries().at(0) is used below.
  ASSERT_EQ(count, 1u);
  camera::CapturePreview preview(*port, false, 1029);
  // The preview area, its one tile and the view share the same size, 320 by 240.
  preview.set_owner_area(320, 240);
  preview.tile_width = 320;
  preview.tile_height = 240;
  PreviewView view([&] { return &preview; }, nullptr);
  view.resize(320, 240);
  view.show();
  // The presenter's listener carries the notification to the UI thread;
  // here the test does, counting the notifications.
  std::atomic<int> notices{0};
  camera::set_preview_listener([&] { ++notices; });
  ASSERT_TRUE(preview.start_preview(list.entries().at(0).device_path));
  // Waits at most about 500 * 10 ms = 5 s for three frames. qWait() also runs Qt's events, without
  // which the view would not paint.
  for (int i = 0; i < 500 && view.frames_shown() < 3; ++i) {
    QTest::qWait(10);
    // exchange(0) takes all the notifications since the last turn at once, so several of them cost
    // one update.
    if (notices.exchange(0) > 0) view.preview_changed();
  }
  // The listener holds a reference to the local notices, so it is removed before that goes out of
  // scope.
  camera::set_preview_listener({});
  EXPECT_GE(view.frames_shown(), 3u);
  screenshot(view, "preview");
  preview.stop_preview();
  // With the listener gone nothing reports the stop, so the view is told by hand before its last
  // picture is taken.
  view.preview_changed();
  ASSERT_TRUE(preview.verdict().has_value());
  EXPECT_EQ(preview.verdict()->text, "No. 1 OK");
  screenshot(view, "preview-stopped");
}

}  // namespace
}  // namespace burnbox::gui::testing
