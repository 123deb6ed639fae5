/*
 * Drives the settings lookup and the readers behind it with real files in the test's home folder.
 * A typical test writes a file, lets find_settings_file choose one for a given reader, and hands
 * the resulting SettingsFile to the single-window or multi-window reader. The expectations pin
 * down which file name wins for which reader, what a missing or odd value turns into, and where
 * the two windows treat a key alike or differently. The home folder is shared state within a test,
 * so a file left there can win a later search.
 */
#include "config/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/maker_ids.h"
#include "config/settings_access.h"
#include "config/start_up_settings.h"
#include "config/window_settings.h"
#include "support/test_env.h"

namespace burnbox::config {
namespace {

using burnbox::testing::EnvTest;

class SettingsFileTest : public EnvTest {
 protected:
  // Returns whatever the single-window search finds, which is the written file as long as no
  // higher-ranking name already sits in the home folder. Writing the same name again replaces the
  // earlier contents, so a test can call this repeatedly.
  SettingsFile write_settings(const std::string& contents, const std::string& name = "setting.ini") {
    env.write_file("home/" + name, contents);
    return find_settings_file(SettingsReader::kSingleWindow);
  }
};

TEST_F(SettingsFileTest, EachReaderSearchesInItsOwnOrder) {
  struct Case {
    std::vector<std::string> present;
    std::string start_up, window;
    int window_kind;
  };
  // Each row lists the files present, then the winner for start-up and for the windows. The first
  // row shows the orders differ: with larch.ini and dogwood.ini both there, start-up takes
  // dogwood.ini and the windows take larch.ini. In the second and fourth rows cedar.ini and
  // alder.ini are present but lose for every reader.
  const Case cases[] = {
      {{"larch.ini", "dogwood.ini"}, "dogwood.ini", "larch.ini", kLarchIni},
      {{"cedar.ini", "birch.ini", "larch.ini"}, "birch.ini", "birch.ini", kBirchIni},
      {{"dogwood.ini"}, "dogwood.ini", "dogwood.ini", kDogwoodIni},
      {{"alder.ini", "setting.ini"}, "setting.ini", "setting.ini", kSettingIni},
  };
  for (const Case& c : cases) {
    // Files of the previous row must go first, or a higher-ranking one would still win. This
    // removes the home folder itself, so the write that follows has to create it again.
    std::filesystem::remove_all(env.home());
    for (const std::string& name : c.present) env.write_file("home/" + name, "[SETTING]\n");
    EXPECT_EQ(find_settings_file(SettingsReader::kStartUp).path, env.home() / c.start_up);
    SettingsFile single = find_settings_file(SettingsReader::kSingleWindow);
    EXPECT_EQ(single.path, env.home() / c.window);
    EXPECT_EQ(single.kind, c.window_kind);
    EXPECT_EQ(settings_load_banner(single), " Load " + c.window + " \r\n\r\n");
    // The multi-window reader shares the expected winner with the single-window one; start-up
    // alone has its own column.
    EXPECT_EQ(find_settings_file(SettingsReader::kMultiWindow).path, env.home() / c.window);
  }
}

// The three readers report a missing file differently, and callers have to cope with each form:
// start-up clears the found flag, multi-window names a setting.ini that does not exist, and
// single-window returns the bare folder as its path.
TEST_F(SettingsFileTest, WithoutAFileEveryKeyTakesItsDefault) {
  SettingsFile start_up = find_settings_file(SettingsReader::kStartUp);
  EXPECT_FALSE(start_up.found);
  EXPECT_EQ(read_multiple_mode(start_up), 0);
  EXPECT_EQ(find_settings_file(SettingsReader::kMultiWindow).path, env.home() / "setting.ini");

  SettingsFile single_file = find_settings_file(SettingsReader::kSingleWindow);
  EXPECT_EQ(single_file.path, env.home());
  EXPECT_EQ(settings_load_banner(single_file), "");
  SingleWindowSettings single = read_single_window_settings(single_file);
  EXPECT_EQ(single.images.bin, "sf.bin");
  // Differs from the default of bin in case, and the comparison is case-sensitive, so the two
  // defaults are separate values. When the file does set Bin, the start image follows it, as
  // TypicalFileLoadsItsDeviceSets shows.
  EXPECT_EQ(single.images.start_image, "SF.bin");
  EXPECT_EQ(single.start.auto_dl_check_ver, 1);
  EXPECT_EQ(single.burn.rom_burn, 1);
  EXPECT_EQ(single.burn.timeout, 30);
  EXPECT_EQ(single.after_download.preview_time_ms, 3000u);
  EXPECT_EQ(single.after_download.preview_width, 640);
  // The single-window default height is 640, equal to the width, while the multi-window default
  // below is 480. The two must not be merged into one constant.
  EXPECT_EQ(single.after_download.preview_height, 640);
  EXPECT_EQ(single.retries.retry_times, 1);
  EXPECT_EQ(single.strings[StringKind::kSerialNumber].file, "iSerialNumber.txt");
  EXPECT_EQ(single.strings[StringKind::kManufacturer].file, "iManufacturer.txt");
  EXPECT_EQ(single.strings[StringKind::kProduct].file, "iProduct.txt");
  EXPECT_FALSE(single.developer_mode);

  MultiWindowSettings multi = read_multi_window_settings(find_settings_file(SettingsReader::kMultiWindow));
  EXPECT_EQ(multi.batch.device_count, 8);
  EXPECT_EQ(multi.preview.height, 480);
  // Multi-window lookup named this path and the reader used it, yet neither may create the file.
  EXPECT_FALSE(std::filesystem::exists(env.home() / "setting.ini"));
}

TEST_F(SettingsFileTest, TypicalFileLoadsItsDeviceSets) {
  SettingsFile file = write_settings(
      "[SETTING]\r\nBin=camera_fw.bin\r\nAutoDL=1\r\nAutoDL_CheckVer=0\r\nFindDeviceInSet=1\r\nDeviceSetCount=2\r\n\r\n"
      "[DEVICE]\r\nVID_1=1234\r\nPID_1=5678\r\nTOFU_1=38\r\nBIN_1=camera_fw.bin\r\n"
      "VID_2=1234\r\nPID_2=5679\r\nTOFU_2=20\r\nBIN_2=camera_fw_b.bin\r\n");
  SingleWindowSettings s = read_single_window_settings(file);
  EXPECT_EQ(s.images.bin, "camera_fw.bin");
  EXPECT_EQ(s.images.start_image, "camera_fw.bin");
  EXPECT_EQ(s.start.auto_dl, 1);
  EXPECT_EQ(s.start.auto_dl_check_ver, 0);
  // An ASSERT, because the lines below index the vector. Numbering in the file starts at 1, so
  // VID_1 lands in element 0.
  ASSERT_EQ(s.images.device_sets.size(), 2u);
  const DeviceSet& first = s.images.device_sets[0];
  EXPECT_EQ(first.backend, "N/A");
  EXPECT_EQ(first.vid, 0x1234);
  EXPECT_EQ(first.pid, 0x5678);
  EXPECT_EQ(first.bcd, 0);
  // One TOFU line feeds both rev and tofu, and its digits are hexadecimal without a prefix:
  // TOFU_1=38 gives 0x38, which is 56 in decimal.
  EXPECT_EQ(first.rev, 0x38);
  EXPECT_EQ(first.tofu, 0x38);
  EXPECT_EQ(first.image, "camera_fw.bin");
  EXPECT_EQ(first.new_vid, 0);
  EXPECT_EQ(first.new_pid, 0);
  EXPECT_EQ(first.new_bcd, 0);
  EXPECT_EQ(s.images.device_sets[1].pid, 0x5679);
  EXPECT_EQ(s.images.device_sets[1].tofu, 0x20);
  EXPECT_EQ(s.images.device_sets[1].image, "camera_fw_b.bin");

  // Without the TOFU lines both sets keep FF and match no camera by that byte.
  std::vector<DeviceSet> without_tofu =
      load_device_sets(write_settings("[DEVICE]\nVID_1=1234\n").path, 1, "global.bin", kMultiWindowHexChars);
  EXPECT_EQ(without_tofu[0].tofu, 0xFF);
  // The set has no BIN_1 line, so it takes the fallback image passed to load_device_sets.
  EXPECT_EQ(without_tofu[0].image, "global.bin");
}

// Stored values here are out of range, malformed or overruled by another key, and each expectation
// gives what the program works with instead. RetryTimes=0, for example, becomes 1, so at least one
// try remains.
TEST_F(SettingsFileTest, StoredValuesBecomeTheValuesUsed) {
  SettingsFile file = write_settings(
      "[SETTING]\nRetryTimes=0\nSFType=2AZ\nrework=1\nBurnSN=1\nFindDeviceInSet=0\nDeviceSetCount=3\n"
      "[PREVIEW]\nPreviewTime=2000\n"
      "[STRING]\niPBurnRuleType=2\niSBurnRuleType=1\niMBurn=1\niPBurn=1\niSBurn=1\n"
      "[PARALLEL_FLASH]\nPF_Burn=1\nPF_STRING_LOC=0\n"
      "[DEBUG]\ndev=QUILL52\n");
  SingleWindowSettings s = read_single_window_settings(file);
  EXPECT_EQ(s.retries.retry_times, 1);
  // Parsing stops at the first character that is no hex digit, so 2AZ yields 0x2A.
  EXPECT_EQ(s.flash.sf_type, 0x2Au);
  // PreviewTime counts seconds and is capped at 999, so 2000 becomes 999 * 1000 ms.
  EXPECT_EQ(s.after_download.preview_time_ms, 999000u);
  EXPECT_EQ(s.strings[StringKind::kProduct].rule_type, RuleType::kHex);
  EXPECT_EQ(s.strings[StringKind::kSerialNumber].rule_type, RuleType::kDecimal);
  // All three flags are stored as 1 and still read 0. The same 1 counts as on in a file with
  // nothing but a [STRING] section, so the flags yield to other settings in this file, which
  // combines PF_Burn=1 with PF_STRING_LOC=0.
  for (const StringRule& rule : s.strings.rules) EXPECT_EQ(rule.burn, 0);
  // FindDeviceInSet=0 wins over DeviceSetCount=3: no set is loaded.
  EXPECT_TRUE(s.images.device_sets.empty());
  EXPECT_FALSE(s.developer_mode);
  EXPECT_EQ(s.burn.burn_sn, 0);  // only dogwood.ini stations read it
  EXPECT_EQ(s.window.show_rework, 1);
  // Reading has a side effect: the value of the rework key is stored under ShowRework in the same
  // file, so the reader needs write access for this to last.
  EXPECT_EQ(read_int(file.path, keys::ShowRework), 1);  // written back

  // Zero and text that is no number both fall back to 3 seconds, while 7 and 999 are simply
  // multiplied by 1000.
  const std::pair<std::string, uint32_t> preview_times[] = {{"0", 3000}, {"abc", 3000}, {"7", 7000}, {"999", 999000}};
  for (const auto& [text, ms] : preview_times) EXPECT_EQ(preview_time_ms(text), ms) << text;
}

// Counterpart of the previous test with a dogwood.ini: here BurnSN takes effect, and the serial
// number's burn flag survives PF_Burn=1 because the other settings differ, PF_STRING_LOC being 2.
// The 0x prefix on SFType leads to the same 0x2A as bare digits.
TEST_F(SettingsFileTest, KindAndLocationRulesDependOnTheFile) {
  SettingsFile dogwood = write_settings(
      "[SETTING]\nBurnSN=1\nSFType=0x2A\n[STRING]\niSBurn=1\n[PARALLEL_FLASH]\nPF_Burn=1\nPF_STRING_LOC=2\n"
      "[DEBUG]\ndev=quill52\n",
      "dogwood.ini");
  SingleWindowSettings s = read_single_window_settings(dogwood);
  EXPECT_EQ(s.burn.burn_sn, 1);
  EXPECT_EQ(s.flash.sf_type, 0x2Au);
  EXPECT_EQ(s.parallel_flash.pf_string_loc, 2);
  EXPECT_EQ(s.strings[StringKind::kSerialNumber].burn, 1);
  EXPECT_TRUE(s.developer_mode);
}

// One reading of the string burn flags for the single-camera job and the
// multi-camera batch: only 1 rewrites a string.
TEST_F(SettingsFileTest, BothWindowsReadTheStringBurnFlagsAlike) {
  const std::pair<std::string, bool> cases[] = {{"0", false}, {"1", true}, {"2", false},  {"-1", false},
                                                {"7", false}, {"", false}, {"abc", false}};
  for (const auto& [stored, rewrites] : cases) {
    SettingsFile file =
        write_settings("[STRING]\niSBurn=" + stored + "\niMBurn=" + stored + "\niPBurn=" + stored + "\n");
    const SingleWindowSettings single = read_single_window_settings(file);
    // Found through the multi-window search rather than by reusing the path, so the test also
    // relies on both searches arriving at the same setting.ini.
    const MultiWindowSettings multi = read_multi_window_settings(find_settings_file(SettingsReader::kMultiWindow));
    for (StringKind kind : kStringProcessingOrder) {
      EXPECT_EQ(rewrites_string(single.strings[kind]), rewrites) << "single, " << stored;
      EXPECT_EQ(rewrites_string(multi.strings[kind]), rewrites) << "multi, " << stored;
    }
  }
}

// The leading zeros push ABCD to the far end of PID_1. The single-window buffer is long enough to
// hold the digits and reads 0xABCD; the multi-window buffer cuts them off, keeps just zeros and
// reads 0.
TEST_F(SettingsFileTest, HexKeysReadIntoTheReadersBuffers) {
  // Well-formed values read alike; an over-long one shows the buffer sizes.
  const auto path = write_settings("[DEVICE]\nVID_1=0x1234\nPID_1=000000000000000000000000ABCD\n").path;
  DeviceSet single = load_device_sets(path, 1, "", kSingleWindowHexChars)[0];
  DeviceSet multi = load_device_sets(path, 1, "", kMultiWindowHexChars)[0];
  EXPECT_EQ(single.vid, 0x1234);
  EXPECT_EQ(multi.vid, 0x1234);
  EXPECT_EQ(single.pid, 0xABCD);
  EXPECT_EQ(multi.pid, 0);
}

// Ids are read as hex. A stored 0 counts as not set, so CustomerVid=0 leaves the built-in default,
// just like the absent reference id.
TEST_F(SettingsFileTest, StationsNameTheMakersIds) {
  SettingsFile file = write_settings("[SETTING]\nMakerVid=0C45\nCustomerVid=0\n");
  MakerIds ids = load_maker_ids(file);
  EXPECT_EQ(ids.maker_vid, 0x0C45);
  EXPECT_EQ(ids.reference_pid, MakerIds{}.reference_pid);
  EXPECT_EQ(ids.customer_vid, MakerIds{}.customer_vid);
  // Searching another folder, where this test wrote no settings file, gives the default again.
  EXPECT_EQ(load_maker_ids(find_settings_file(SettingsReader::kStartUp, env.root())).maker_vid, MakerIds{}.maker_vid);
}

// The multi-camera window's flags are on only when stored as 1.
TEST_F(SettingsFileTest, MultiWindowFlagsAreOnOnlyWhenStoredAsOne) {
  const std::pair<std::string, bool> cases[] = {{"1", true}, {"0", false}, {"2", false}, {"-1", false}, {"", false}};
  for (const auto& [stored, on] : cases) {
    // DeviceSetCount stays at 1 in each round, so the number of loaded sets, 1 or 0, depends on
    // FindDeviceInSet alone.
    env.write_file("home/setting.ini", "[SETTING]\nFindDeviceInSet=" + stored + "\nDeviceSetCount=1\nAutoDL=" + stored +
                                           "\nShowSetting=" + stored + "\nVerifyFW=" + stored +
                                           "\n[PREVIEW]\nPreview=" + stored + "\nPreviewPopup=" + stored +
                                           "\n[PARALLEL_FLASH]\nPF_Burn=" + stored + "\n");
    const MultiWindowSettings multi = read_multi_window_settings(find_settings_file(SettingsReader::kMultiWindow));
    EXPECT_EQ(multi.device_sets.find_device_in_set, on) << stored;
    EXPECT_EQ(multi.device_sets.sets.size(), on ? 1u : 0u) << stored;
    EXPECT_EQ(multi.batch.auto_download, on) << stored;
    EXPECT_EQ(multi.batch.show_setting, on) << stored;
    EXPECT_EQ(multi.batch.verify, on) << stored;
    EXPECT_EQ(multi.preview.on, on) << stored;
    EXPECT_EQ(multi.preview.popup, on) << stored;
    EXPECT_EQ(multi.parallel_flash.burn, on) << stored;
  }
}

// A stored count of 12 is cut to 8, whereas the height of 600 passes through unchanged.
TEST_F(SettingsFileTest, MultiWindowStopsAtEightCameras) {
  env.write_file("home/setting.ini", "[SETTING]\nMultiDeviceCount=12\n[PREVIEW]\nPreviewHeight=600\n");
  MultiWindowSettings multi = read_multi_window_settings(find_settings_file(SettingsReader::kMultiWindow));
  EXPECT_EQ(multi.batch.device_count, 8);
  EXPECT_EQ(multi.preview.height, 600);
}

}  // namespace
}  // namespace burnbox::config
