/*
 * Drives the port-learning dialog on a headless window: a test sets the camera count, calls
 * on_init, then reads the message and the port list back. The dialog works on the fixture's own
 * memory and mode, so ports remembered there appear as rows, and Clear shows up in both.
 */
#include <gtest/gtest.h>

#include "multi/port_setting_dialog.h"
#include "support/scripted_prompter.h"

namespace burnbox::multi {
namespace {

namespace hub_ids = identify_hub_ids;

class IdentifyHubTest : public ::testing::Test {
 protected:
  // camera_count has to be set before on_init, which picks the opening message from it: 0 asks for
  // a camera, 3 asks for all to be removed.
  void open(int cameras) {
    dialog.camera_count = cameras;
    dialog.on_init(window);
  }
  std::string number(int row) const { return window.cell(hub_ids::kPortList, row, 0); }

  ui::EventLoop loop;
  ui::ScriptedPrompter prompter;
  ui::Window window{loop, prompter};
  PortMemory memory;
  std::atomic<int> mode{kModeLearning};
  // Declared after the memory and the mode it refers to, because members are destroyed in reverse
  // order.
  PortSettingDialog dialog{memory, mode};
};

TEST_F(IdentifyHubTest, OpeningMarksTheNextRowAndTellsWhatToDo) {
  open(0);
  EXPECT_EQ(window.text(hub_ids::kMessage), "Please use the same camera plug in!");
  ASSERT_EQ(window.row_count(hub_ids::kPortList), 8);
  EXPECT_EQ(number(0), "01 =>");
  EXPECT_EQ(number(1), "02");
  PortSettingDialog again{memory, mode};
  again.camera_count = 3;
  ui::Window other{loop, prompter};
  again.on_init(other);
  EXPECT_EQ(other.text(hub_ids::kMessage), "Please remove all cameras!");
}

TEST_F(IdentifyHubTest, LearnedRowsShowTheirPortAndCelarForgetsThem) {
  memory.remember_port("1-1", 4, 0);
  open(1);
  EXPECT_EQ(window.text(hub_ids::kMessage), "");
  EXPECT_EQ(window.cell(hub_ids::kPortList, 0, 1), "1-1");
  EXPECT_EQ(window.cell(hub_ids::kPortList, 0, 2), "4");
  EXPECT_EQ(number(1), "02 =>");
  mode = kModeReady;
  dialog.on_command(window, hub_ids::kClear);
  EXPECT_EQ(mode.load(), kModeLearning);
  EXPECT_EQ(memory.learned_count(), 0);
  EXPECT_EQ(number(0), "01 =>");
  dialog.on_command(window, ui::IDOK);
  EXPECT_EQ(window.result(), ui::IDOK);
  dialog.show_message("ignored once closed");
  EXPECT_EQ(window.text(hub_ids::kMessage), "");
}

}  // namespace
}  // namespace burnbox::multi
