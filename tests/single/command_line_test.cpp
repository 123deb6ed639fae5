#include <gtest/gtest.h>

#include "single/command_line_info.h"

namespace burnbox::single {
namespace {

struct SwitchCase {
  std::vector<std::string> args;
  bool cmd_line = false;
  bool silent = false;
  bool dump = false;
  std::string image;
};

class SwitchTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTable, SetsTheWindowsCommandLineState) {
  const SwitchCase& c = GetParam();
  CommandLineState state = switches_from(parse_command_line(c.args));
  EXPECT_EQ(state.command_line_mode, c.cmd_line);
  EXPECT_EQ(state.silent_mode, c.silent);
  EXPECT_EQ(state.dump_mode, c.dump);
  EXPECT_EQ(state.image_argument, c.image);
}

INSTANTIATE_TEST_SUITE_P(Switches, SwitchTable,
                         ::testing::Values(
                             // s without a value: command-line mode, the image comes from the settings.
                             SwitchCase{{"-s"}, true, false, false, "TRUE"},
                             // Order does not matter, and '/' introduces a known switch.
                             SwitchCase{{"-silent", "/s", "image.bin"}, true, true, false, "image.bin"},
                             SwitchCase{{"/s", "image.bin", "-silent"}, true, true, false, "image.bin"},
                             SwitchCase{{"/S", "cam.bin"}, true, false, false, "cam.bin"},
                             // Only "dump" is the dump switch; names compare exactly.
                             SwitchCase{{"/Dump"}, false, false, false, ""},
                             SwitchCase{{"-Dump"}, false, false, false, ""},
                             SwitchCase{{"-dump"}, true, false, true, ""},
                             // s wins over f.
                             SwitchCase{{"-f", "f.bin", "-s", "s.bin"}, true, false, false, "s.bin"},
                             // An absolute path is a value, never a flag.
                             SwitchCase{{"-s", "/srv/fw/cam.bin"}, true, false, false, "/srv/fw/cam.bin"},
                             SwitchCase{{"-Unattended"}, true, true, false, ""},
                             // A flag given twice keeps the last value.
                             SwitchCase{{"-s", "a.bin", "-s", "b.bin"}, true, false, false, "b.bin"}));

TEST(CommandLine, ReadsHwidMessageAndPowerSwitches) {
  CommandLineSwitches info = parse_command_line({"-HwId", "usb\\vid_1b40&pid_c123&mi_00\\7&1", "-m", "/W", "-sa"});
  CommandLineState state = switches_from(info);
  EXPECT_TRUE(state.hardware_id_given);
  EXPECT_EQ(state.hardware_id_filter, "usb\\vid_1b40&pid_c123&mi_00\\7&1");
  EXPECT_TRUE(state.message_boxes);
  EXPECT_TRUE(state.power_message_boxes);
  EXPECT_FALSE(state.command_line_mode);
  EXPECT_TRUE(allows_second_instance(info));
  // Unknown switches are kept and ignored.
  EXPECT_TRUE(parse_command_line({"-whatever", "x"}).has_option("whatever"));
  EXPECT_FALSE(switches_from(parse_command_line({"-whatever", "x"})).command_line_mode);
}

}  // namespace
}  // namespace burnbox::single
