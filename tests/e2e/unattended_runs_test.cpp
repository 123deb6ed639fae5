#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "e2e/station.h"
#include "platform/camera_lock.h"

// What a station script meets when it runs the tool unattended: every wait
// says why and ends, every refusal names its cause, progress shows on
// standard error, and the exit code tells the tool's own errors apart.
namespace burnbox::e2e {
namespace {

namespace fs = std::filesystem;
using burnbox::testing::TestEnv;

constexpr int kUsage = 64;
constexpr int kImageUnusable = 65;
constexpr int kInputMissing = 66;
constexpr int kBenchUnavailable = 69;
constexpr int kCannotCreate = 73;
constexpr int kNoPermission = 77;

class UnattendedRun : public Station {
 protected:
  // `extra` lands before the [STRING] heading and so belongs to [SETTING]; it must end with a
  // newline or it would run into that heading. Each call also puts the rule file back to
  // LINE-0007, so a loop can start every round from the same number.
  void serial_station(const std::string& extra = "") {
    sample_image("cam.bin");
    settings("[SETTING]\nBIN=cam.bin\n" + extra + "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
    rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  }

  void write_bytes(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a child process opens it.
    std::ofstream(env.home() / name, std::ios::binary) << bytes;
  }
};

TEST_F(UnattendedRun, BadOptionsExitWithTheUsageCodeNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--home"}, "--home needs a value"},
      {{"--learn-ports", "-1"}, "--learn-ports -1"},
      {{"--learn-ports", "abc"}, "--learn-ports abc"},
      {{"--learn-ports", "9"}, "--learn-ports 9"},
      {{"--list", "-s", "x.bin"}, "--list does not take the switch -s"},
      {{"--list", "--history"}, "--list and --history cannot be combined"},
      {{"--port", "hub1:1"}, "--port goes with --dump, --erase or --verify"},
      {{"--dump", "d.bin", "--port", "nocolon"}, "--port nocolon"},
      {{"--line"}, "--line goes with --history"},
      {{"--line-init", "--history"}, "--history and --line-init cannot be combined"},
      {{"--line-import", "-s", "x.bin"}, "--line-import does not take the switch -s"},
      {{"--line-init=now"}, "--line-init takes no value"},
      {{"--history", "--line", "--summary", "--by", "day"}, "no --by"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(burnbox(c.args, &output), kUsage) << c.args[0] << "\n" << output;
    EXPECT_TRUE(contains(output, c.named)) << output;
  }
  EXPECT_FALSE(home_has("Result.txt"));
}

TEST_F(UnattendedRun, HelpAndVersionAnswerATerminalUsersSpellings) {
  for (const char* help : {"-h", "-help", "/?", "--help"}) {
    std::string output;
    EXPECT_EQ(burnbox({help}, &output), 0) << help;
    EXPECT_TRUE(contains(output, "Usage: burnbox")) << help << "\n" << output;
  }
  std::string output;
  EXPECT_EQ(burnbox({"-V"}, &output), 0);
  // rfind from position 0 can match only at the start, so this checks that the output begins with
  // the program's name.
  EXPECT_EQ(output.rfind("burnbox ", 0), 0u) << output;
}

TEST_F(UnattendedRun, OptionsTakeTheirValueAfterAnEqualsSign) {
  plug(2, "k");
  std::string output;
  // The program is started directly here, since burnbox() would pass --bench and its value as two
  // separate arguments.
  const std::vector<std::string> args = {"--bench=" + env.bench().string(), "--home=" + env.home().string(), "--list"};
  ASSERT_EQ(run_to_end(burnbox::testing::bin_dir() / "burnbox", args, &output), 0) << output;
  // A header, then the camera with its port and hub.
  EXPECT_EQ(output.rfind("#\tname\t", 0), 0u) << output;
  EXPECT_TRUE(contains(output, "\tport\thub\tdevice id\n")) << output;
  // The columns run port, hub, device id, so the text after port 2 is the hub, whose own name
  // begins like a USB device id.
  EXPECT_TRUE(contains(output, "\t2\tUSB\\VID_")) << output;
}

TEST_F(UnattendedRun, ABenchThatCannotBeOpenedHasItsOwnCode) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--list"}, {"-silent"}, {"--multi-once"}}) {
    // Again not through burnbox(), which would give the program an existing bench. Nothing creates
    // the no-bench folder.
    std::vector<std::string> all = {"--bench", (env.root() / "no-bench").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::string output;
    EXPECT_EQ(run_to_end(burnbox::testing::bin_dir() / "burnbox", all, &output), kBenchUnavailable) << output;
    EXPECT_TRUE(contains(output, "no-bench")) << output;
  }
}

TEST_F(UnattendedRun, InspectTellsUnreadableAndForeignImagesApart) {
  std::string random(16384, '\0');
  // The fixed seed gives the same 16384 bytes on every run, so a failure can be repeated.
  std::mt19937 bytes(7);
  for (char& c : random) c = static_cast<char>(bytes());
  write_bytes("random.bin", random);
  write_bytes("zeros.bin", std::string(16384, '\0'));
  for (const char* name : {"random.bin", "zeros.bin"}) {
    std::string output;
    EXPECT_EQ(burnbox({"--inspect", name}, &output), kImageUnusable) << output;
    EXPECT_TRUE(contains(output, "no camera family takes this image")) << output;
    // The plain sentence has to stand in place of a row of "no" answers, one for each family.
    EXPECT_FALSE(contains(output, "f=no g=no")) << output;
  }
  std::string output;
  // A file that is not there ends with 66, one that is there but fits no camera with 65, so a
  // script can tell a wrong path from a wrong image.
  EXPECT_EQ(burnbox({"--inspect", "absent.bin"}, &output), kInputMissing) << output;
  EXPECT_TRUE(contains(output, "absent.bin")) << output;
  sample_image("cam.bin");
  EXPECT_EQ(burnbox({"--inspect", "cam.bin"}, &output), 0) << output;
}

TEST_F(UnattendedRun, AHugeDeviceSetCountIsBoundedAndSaid) {
  plug(1, "k");
  sample_image("cam.bin");
  // The count is the largest signed 32-bit value. Set 1 matches nothing and the other sets are
  // absent, so the search runs through to its bound and the run ends with 30, as for any camera
  // without a device set.
  settings("[SETTING]\nFindDeviceInSet=1\nDeviceSetCount=2147483647\n[DEVICE]\nBACKEND_1=no such chip\n");
  std::string output;
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 30) << output;
  EXPECT_TRUE(contains(output, "DeviceSetCount=2147483647: only device sets 1 to 1000 are read")) << output;
}

TEST_F(UnattendedRun, AWaitingRunSaysSoAndEndsOnEitherSignal) {
  sample_image("cam.bin");
  for (int number : {SIGTERM, SIGINT}) {
    std::unique_ptr<Process> waiting = start_burnbox({"-s", "cam.bin"});
    // The signal may go out only after this line has appeared; sent earlier, it could end the
    // process before it waits at all.
    ASSERT_TRUE(wait_for_output(*waiting, "waiting for a camera")) << waiting->output();
    EXPECT_TRUE(contains(waiting->output(), "SIGTERM stops the run")) << waiting->output();
    waiting->signal(number);
    // 5566 is 0x15BE, and its low eight bits 0xBE make the exit status 190 for both signals.
    EXPECT_EQ(waiting->wait(120), 5566 & 0xFF) << waiting->output();
    // The notice comes once for the whole wait, not again with every look for a camera.
    EXPECT_EQ(count(waiting->output(), "waiting for a camera"), 1u) << waiting->output();
  }
}

// A camera on its port that does not answer yet when the run counts the
// cameras (not ready, as while it starts) and answers a moment later, with
// no device event between: the waiting run looks again and burns it.
TEST_F(UnattendedRun, ACameraThatAnswersOnlyAfterTheCountIsBurnedByTheWaitingRun) {
  plug(1, "k");
  serial_station();
  sim("fault", {"--port", "1", "--not-ready", "400"});
  std::unique_ptr<Process> run = start_burnbox({"-s", "cam.bin"});
  const std::optional<int> code = run->wait(120);
  if (!code) run->signal(SIGTERM);
  ASSERT_TRUE(code.has_value()) << "the run still waited:\n" << run->output();
  EXPECT_EQ(*code, 0) << run->output();
  EXPECT_EQ(count(run->output(), "waiting for a camera"), 1u) << run->output();
  EXPECT_TRUE(contains(shown(1), "\"LINE-0007\"")) << shown(1);
}

// The first list of cameras is built beside the window: a run that finds
// a camera must not say it waits for one meanwhile.
TEST_F(UnattendedRun, ARunWithACameraNeverSaysItWaitsForOne) {
  plug(1, "k");
  sample_image("cam.bin");
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_FALSE(contains(output, "waiting for a camera")) << output;
}

TEST_F(UnattendedRun, AMissingOrForeignSettingsFileIsNamed) {
  plug(1, "k");
  sample_image("cam.bin");
  // The folder exists and holds the image, so the settings file is the only thing missing. The run
  // still ends with 0: a missing file is reported, not refused.
  const fs::path typo = env.root() / "statoin";
  fs::create_directories(typo);
  fs::copy_file(env.home() / "cam.bin", typo / "cam.bin");
  std::string output;
  EXPECT_EQ(burnbox({"--home", typo.string(), "-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "No settings file (setting.ini")) << output;
  EXPECT_TRUE(contains(output, typo.string() + ": every setting takes its default.")) << output;
  EXPECT_TRUE(contains(TestEnv::read_file(typo / "CmdModeLog.log"), "No settings file")) << output;

  // The first bytes are those of an ELF executable. The literal is split because \x7f would
  // otherwise take the E as another hex digit, and the length 10 keeps the three zero bytes that
  // would end a C string.
  write_bytes("setting.ini", std::string("\x7f"
                                         "ELF\x02\x01\x01\0\0\0",
                                         10) +
                                 std::string(200, '\x90'));
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "setting.ini is no settings file")) << output;
}

TEST_F(UnattendedRun, ARefusedRuleFileNamesItsCauseInTheLogFiles) {
  plug(1, "k");
  struct Case {
    const char* contents;  // nullptr: no file
    const char* cause;
  };
  const Case cases[] = {
      {nullptr, "iSerialNumber.txt: no such file"},
      {"garbage\r\n", "it holds no second line"},
      {"LINE-**\r\nLINE-99\r\n", "Reach max number (9999...) in iSerialNumber.txt"},
      {"LINE-**\r\nLINE-99\r\n", "/iSerialNumber.txt: at its maximum: every starred character of \"LINE-99\" is 9"},
      {"LINE-****\r\nLINE-00007\r\n", "the marker has 9 characters, the value 10"},
  };
  for (const Case& c : cases) {
    serial_station("WriteLog=1\n");
    fs::remove(env.home() / "iSerialNumber.txt");
    if (c.contents != nullptr) write_bytes("iSerialNumber.txt", c.contents);
    std::string output;
    EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 10) << output;
    const std::string end_line = home_file("CmdModeLog.log");
    EXPECT_TRUE(contains(end_line, "Binary file parse Fail: ")) << end_line;
    EXPECT_TRUE(contains(end_line, c.cause)) << end_line;
    EXPECT_TRUE(contains(home_file("burn_log.txt"), c.cause)) << home_file("burn_log.txt");
  }
}

// The version records carry their own line end, and the burn log ends each
// line once more, as it does for every text that has one.
TEST_F(UnattendedRun, BurnLogVersionRecordsEndWithTheirOwnLineEndAndTheLogs) {
  plug(1, "k");
  serial_station("WriteLog=1\n");
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  const std::string log = home_file("burn_log.txt");
  for (const char* record : {"] (Camera) Current bcdDevice version = ", "] (File) New bcdDevice version = "}) {
    SCOPED_TRACE(record);
    const size_t at = log.find(record);
    ASSERT_NE(at, std::string::npos) << log;
    const size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_EQ(log.substr(end, 4), "\r\n\r\n") << log.substr(at, end + 4 - at);
  }
}

TEST_F(UnattendedRun, DumpSaysWhichCameraItReadAndWhereItWrote) {
  plug(1, "k");
  std::string output;
  // With a single camera plugged in, no choice is needed, and without a file name the dump goes to
  // dump.bin in the program folder.
  EXPECT_EQ(burnbox({"-dump"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "Dump of camera 0 (usb\\vid_")) << output;
  EXPECT_TRUE(contains(output, "written to " + (env.home() / "dump.bin").string() + " (")) << output;
}

// Controllers with two flash banks show one bank at a time, so the dump
// selects each in turn. When the second bank cannot be selected, the dump
// fails instead of writing the first bank twice.
TEST_F(UnattendedRun, ADumpOfTwoFlashBanksFailsWhenTheSecondBankIsNotSelected) {
  sample_image("cam.bin");
  plug(1, "o", {"--reg", "0x2051=0x40", "--image", (env.home() / "cam.bin").string()});
  fs::path flash_file;
  // The bench chooses the first part of the flash file's name, so the file is found by its ending
  // for port 1.
  for (const fs::directory_entry& entry : fs::directory_iterator(env.bench())) {
    if (entry.path().filename().string().ends_with("-port1.bin")) flash_file = entry.path();
  }
  ASSERT_FALSE(flash_file.empty());
  std::string flash = TestEnv::read_file(flash_file);
  // The second half gets a filling of its own. With equal halves, a dump that read the first bank
  // twice could not be told from a good one.
  std::fill(flash.begin() + static_cast<long>(flash.size() / 2), flash.end(), '\x5A');
  std::ofstream(flash_file, std::ios::binary | std::ios::trunc) << flash;

  // A dump that goes well holds both banks; its transfers show which
  // register write selects the second bank (0x2C09 = 1).
  const fs::path dump = env.home() / "dump.bin";
  const fs::path trace = env.root() / "transfers.txt";
  ::setenv("BURNBOX_BENCH_TRACE", trace.c_str(), 1);
  std::string output;
  // The child inherits the environment at its start, so setting the variable before this call and
  // clearing it after it limits the trace to this one run.
  const int clean = burnbox({"-dump"}, &output);
  ::unsetenv("BURNBOX_BENCH_TRACE");
  ASSERT_EQ(clean, 0) << output;
  EXPECT_TRUE(TestEnv::read_file(dump) == flash) << "the dump holds both banks";
  // Counts the selector 3 transfers from 1, in both directions, so second_bank can use 0 for "not
  // found".
  uint64_t data_transfers = 0;
  uint64_t second_bank = 0;
  bool bank_register = false;
  std::istringstream lines(TestEnv::read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    // A selector 2 transfer names the register for the data transfer that follows. The address
    // appears low byte first, so 0x2C09 reads 092C; any other selector 2 line clears the flag
    // again.
    if (contains(line, " sel=2 ")) bank_register = contains(line, "SET_CUR") && contains(line, " data=092C ");
    if (!contains(line, " sel=3 ")) continue;
    ++data_transfers;
    // Only the first such write is kept. If it is the fifth selector 3 transfer of the trace,
    // second_bank becomes 5.
    if (second_bank == 0 && bank_register && contains(line, "SET_CUR") && contains(line, " data=01 ")) {
      second_bank = data_transfers;
    }
  }
  ASSERT_NE(second_bank, 0u) << "the dump selects the second bank";

  // The fault is set by that position, which relies on the next dump making the same transfers in
  // the same order as the traced one.
  sim("fault", {"--port", "1", "--fail-transfer", std::to_string(second_bank), "--selector", "3"});
  // The good dump must go first, or its file would look like one written by the failing run.
  fs::remove(dump);
  EXPECT_NE(burnbox({"-dump"}, &output), 0) << output;
  EXPECT_FALSE(fs::exists(dump)) << "no dump with the first bank twice";
}

// -HWID chooses one camera and never another: a run whose filter fits no
// camera (or is too short to fit any) burns nothing and ends naming it.
TEST_F(UnattendedRun, AnHwidThatMatchesNoCameraTakesNoOtherCamera) {
  plug(1, "k");
  serial_station();
  for (const std::string filter : {"usb\\vid_ffff&pid_ffff&mi_00\\none", "usb\\vid_1b3f&pid_0b1"}) {
    std::string output;
    EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin", "-HWID", filter}, &output), 31) << output;
    EXPECT_TRUE(contains(output, "matches -HWID \"" + filter + "\"")) << output;
    EXPECT_FALSE(contains(output, "Start Download")) << output;
  }
  EXPECT_TRUE(contains(shown(1), "boot-code")) << shown(1);
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0007\r\n");
}

// A camera that another process of the station is burning (its lock held)
// is left alone: a run without -HWID takes the next camera, one whose -HWID
// chose it ends at once, naming the filter, and uses up no serial number.
TEST_F(UnattendedRun, ACameraAnotherProcessBurnsIsNotTaken) {
  plug(1, "k");
  plug(2, "k");
  serial_station();
  std::string listed;
  ASSERT_EQ(burnbox({"--list"}, &listed), 0) << listed;
  std::istringstream lines(listed);
  std::string line, hub, first_camera;
  while (std::getline(lines, line)) {
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) columns.push_back(field);
    if (columns.size() < 10 || columns[7] != "1") continue;
    hub = columns[8];
    first_camera = columns[9];
  }
  ASSERT_FALSE(first_camera.empty()) << listed;
  std::optional<platform::CameraLock> other_process = platform::CameraLock::try_take(hub, 1);
  ASSERT_TRUE(other_process.has_value());

  std::string output;
  // Also a run that would wait for a camera: the chosen one is there.
  for (const std::vector<std::string>& run :
       {std::vector<std::string>{"-silent", "-s", "cam.bin"}, std::vector<std::string>{"-s", "cam.bin"}}) {
    std::vector<std::string> args = run;
    args.insert(args.end(), {"-HWID", first_camera});
    EXPECT_EQ(burnbox(args, &output), 31) << output;
    EXPECT_TRUE(contains(output, "the camera -HWID \"" + first_camera + "\" chose (on hub ")) << output;
    EXPECT_TRUE(contains(output, " port 1) is being burned by another process")) << output;
  }
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0007\r\n");
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(1), "boot-code")) << shown(1);
  EXPECT_TRUE(contains(shown(2), "\"LINE-0007\"")) << shown(2);
}

TEST_F(UnattendedRun, ProgressOfTheJobShowsOnStandardError) {
  // The progress is looked at every 100 ms (scaled, a tenth of a millisecond
  // here): a camera a thousand times slower than the bench's spends real
  // milliseconds in each phase, which no look misses on a loaded machine.
  ::setenv("BURNBOX_TIME_SCALE", "0.001", 1);
  plug(1, "k", {"--time-factor", "1000"});
  serial_station();
  std::string output;
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 0) << output;
  // Not a terminal: plain lines, each on a line of its own.
  EXPECT_TRUE(contains(output, "\nprogress: download: starting ")) << output;
  EXPECT_TRUE(contains(output, "\nprogress: download: finished 100%\n")) << output;
}

TEST_F(UnattendedRun, RepairCommandsDumpVerifyAndEraseTheChosenCamera) {
  sample_image("cam.bin");
  plug(1, "k");
  plug(3, "h", {"--image", (env.home() / "cam.bin").string()});
  const std::string dump = (env.root() / "port3.bin").string();
  std::string output;
  EXPECT_EQ(burnbox({"--dump", dump}, &output), 31) << output;  // two cameras: which?
  EXPECT_TRUE(contains(output, "choose one with --port HUB:PORT or -HWID ID")) << output;

  const std::string list = [&] {
    std::string text;
    EXPECT_EQ(burnbox({"--list"}, &text), 0);
    return text;
  }();
  const size_t at = list.find("\t3\t");
  ASSERT_NE(at, std::string::npos) << list;
  // Skips the three characters of "\t3\t" and takes the text up to the next tab, the hub column.
  // Joined with ":3" it gives the HUB:PORT form that --port takes.
  const std::string hub = list.substr(at + 3, list.find('\t', at + 3) - (at + 3));
  const std::string port = hub + ":3";

  EXPECT_EQ(burnbox({"--dump", dump, "--port", port}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "written to " + dump)) << output;
  EXPECT_TRUE(contains(output, "progress: dump: reading the flash 100%")) << output;
  const fs::path flash = env.root() / "flash3.bin";
  // The simulator reads the flash without the tool, so the comparison does not rest on the tool's
  // own reading.
  sim("read", {"--port", "3", "--out", flash.string()});
  EXPECT_TRUE(TestEnv::read_file(dump) == TestEnv::read_file(flash)) << "the dump holds the camera's flash";
  // The same verify runs before and after the erase: first 0, then 1. The second result shows both
  // that the erase changed the flash and that verify notices a difference.
  EXPECT_EQ(burnbox({"--verify", dump, "--port", port}, &output), 0) << output;
  EXPECT_EQ(burnbox({"--erase", "--port", port}, &output), 0) << output;
  EXPECT_EQ(burnbox({"--verify", dump, "--port", port}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "the flash differs from " + dump + " at 0x")) << output;

  EXPECT_EQ(burnbox({"--verify", "absent.bin", "--port", port}, &output), kInputMissing) << output;
  // Port 5 has no camera. The other two must not be taken in its place, so the erase ends with 31.
  EXPECT_EQ(burnbox({"--erase", "--port", hub + ":5"}, &output), 31) << output;
  EXPECT_TRUE(contains(output, "no camera on " + hub + ":5")) << output;
}

// The private folder keeps the burn log's first copy, the instance lock and
// the window's socket: one that another account made is refused, and a link
// planted in the user's own is not followed.
TEST_F(UnattendedRun, ThePrivateFolderIsTheUsersAloneAndItsLinksAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a folder to another user";
  plug(1, "k");
  serial_station("WriteLog=1\n");
  const fs::path folder = env.runtime() / "burnbox";
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
  std::string output;
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), kNoPermission) << output;
  EXPECT_TRUE(contains(output, "the private folder " + folder.string() + " belongs to another user (uid 12345"))
      << output;
  EXPECT_TRUE(contains(output, "set XDG_RUNTIME_DIR to a folder of your own")) << output;
  EXPECT_EQ(shown(1).find("LINE-0007"), std::string::npos) << "nothing was burned";

  fs::remove_all(folder);
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const fs::path victim = env.write_file("victim.txt", "another user's file\n");
  fs::create_symlink(victim, folder / "burn_log.txt");
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 0) << output;
  EXPECT_EQ(TestEnv::read_file(victim), "another user's file\n");
  EXPECT_TRUE(contains(home_file("burn_log.txt"), "Current bcdDevice version")) << home_file("burn_log.txt");
}

// A product string may hold any byte: the text listings print control
// characters escaped, so that a camera stays one row of its columns.
TEST_F(UnattendedRun, ListingsKeepACameraStringWithTabsAndLineFeedsOnItsRow) {
  sample_image("tab.bin", "0102", "1B40", "C123", "Test\tCam\nX");
  plug(2, "k", {"--image", (env.home() / "tab.bin").string()});
  std::string out;
  ASSERT_EQ(burnbox({"--list"}, &out), 0) << out;
  EXPECT_EQ(count(out, "\n"), 2u) << out;
  const std::string row = out.substr(out.find('\n') + 1);
  EXPECT_EQ(count(row, "\t"), 9u) << row;
  EXPECT_EQ(row.rfind("0\tTest\\x09Cam\\x0AX\t1b40:c123\t", 0), 0u) << row;
  // The hub and device ids keep their backslashes: --port takes them back.
  EXPECT_TRUE(contains(row, "\tUSB\\VID_")) << row;

  ASSERT_EQ(burnbox({"--inspect", "tab.bin"}, &out), 0) << out;
  EXPECT_TRUE(contains(out, "\"Test\\x09Cam\\x0AX\"")) << out;

  // The history's record of a burn keeps the camera's strings on its lines.
  settings("[SETTING]\nBIN=tab.bin\n");
  ASSERT_EQ(burnbox({"-s", "tab.bin"}, &out), 0) << out;
  ASSERT_EQ(burnbox({"--history"}, &out), 0) << out;
  EXPECT_TRUE(contains(out, "\"Test\\x09Cam\\x0AX\"")) << out;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.rfind("#", 0) == 0 || line.rfind("  ", 0) == 0) << line;
  }
}

// A folder where a file belongs is the tool's own error, named, before any
// camera is read: never an abort.
TEST_F(UnattendedRun, FileCommandsGivenAFolderNameItWithTheirCode) {
  plug(1, "k");
  const fs::path folder = env.root() / "images";
  fs::create_directories(folder);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string said;
  };
  const Case cases[] = {
      {{"--verify", folder.string()}, kInputMissing, "cannot read " + folder.string() + ": is a folder"},
      {{"--dump", folder.string()}, kCannotCreate, "cannot write the dump to " + folder.string() + ": it is a folder"},
      {{"--inspect", folder.string()}, kInputMissing, folder.string()},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(burnbox(c.args, &output), c.code) << c.args[0] << "\n" << output;
    EXPECT_TRUE(contains(output, c.said)) << output;
    EXPECT_FALSE(contains(output, "reading the flash")) << output;
  }
}

TEST_F(UnattendedRun, AJobRefusedBeforeItStartsUsesUpNoSerialNumber) {
  plug(1, "k");
  sample_image("cam.bin");
  settings(
      "[SETTING]\nBIN=cam.bin\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\niMBurn=1\niMAutoPlus=1\n"
      "iMBurnRuleType=1\niPBurn=1\niPAutoPlus=1\niPBurnRuleType=1\n");
  // Three strings of 30 characters do not fit the image's string area.
  const std::string marker = "ABCDEFGHIJKLMNOPQRSTUVWXYZ****";
  // Marker and value are 30 characters each, 26 letters and 4 places for the number, so each rule
  // file is valid by itself and only the three strings together are too long.
  for (const char* file : {"iSerialNumber.txt", "iManufacturer.txt", "iProduct.txt"}) {
    rule_file(file, marker, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0007");
  }
  // Two refusals in a row must leave the number at 0007; a job that moved it on before checking
  // would have reached 0009 by the end.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string output;
    EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 10) << output;
    EXPECT_TRUE(contains(output, "use shorter strings")) << output;
  }
  EXPECT_EQ(home_file("iSerialNumber.txt"), marker + "\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ0007\r\n");
}

TEST_F(UnattendedRun, ASerialNumberSpentByAFailedJobIsLoggedAndRecorded) {
  plug(1, "k");
  serial_station("WriteLog=1\n");
  // The fault has to strike after the job has taken its number, as the checks below expect; a
  // refusal before the start would leave LINE-0007 in the rule file.
  sim("fault", {"--port", "1", "--drop-at", "200"});
  std::string output;
  EXPECT_NE(burnbox({"-silent", "-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(output,
                       "Used up by this failed job (the rule file has moved past it): iSerialNumber.txt: "
                       "LINE-0007"))
      << output;
  EXPECT_TRUE(contains(home_file("burn_log.txt"), "Used up by this failed job: iSerialNumber.txt: LINE-0007"));
  // The next job gets LINE-0008, so the spent number is not given out again. The log and the
  // history are then the places where LINE-0007 can still be found.
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0008\r\n");
  std::string history;
  EXPECT_EQ(burnbox({"--history"}, &history), 0) << history;
  EXPECT_TRUE(contains(history, "LINE-0007")) << history;
}

class UnattendedBatch : public UnattendedRun {
 protected:
  void batch_station(int cameras) {
    // Both keys go in through `extra`, so they stand in [SETTING] beside BIN, and the serial
    // number rules stay switched on for the batch.
    serial_station("MultipleMode=1\nMultiDeviceCount=" + std::to_string(cameras) + "\n");
  }
};

TEST_F(UnattendedBatch, EachPortPrintsALineAsItsStateChanges) {
  batch_station(1);
  learn({1});
  // The batch looks at its ports every 100 ms (scaled, a tenth of a
  // millisecond here): a camera ten thousand times slower than the bench's
  // writes for over a real second, which no look misses on a loaded machine.
  ::setenv("BURNBOX_TIME_SCALE", "0.001", 1);
  plug(1, "h", {"--time-factor", "10000"});
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 0) << output;
  // The port's states as they came, before its verdict.
  const size_t ready = output.find("port 01: ready (state 20");
  const size_t writing = output.find("port 01: writing (state 23");
  const size_t passed = output.find("port 01: passed (state 38");
  const size_t verdict = output.find("port 01: state 38 pass");
  ASSERT_NE(ready, std::string::npos) << output;
  ASSERT_NE(writing, std::string::npos) << output;
  ASSERT_NE(passed, std::string::npos) << output;
  EXPECT_LT(ready, writing);
  EXPECT_LT(writing, passed);
  EXPECT_LT(passed, verdict);
}

TEST_F(UnattendedBatch, APartialSetThatStaysPartialEndsNamingTheEmptyPort) {
  batch_station(2);
  learn({1, 2});
  std::unique_ptr<Process> batch = start_burnbox({"--multi-once"});
  // Waiting for "0 there" makes sure the batch has begun with an empty station and sees the camera
  // arrive. Only port 1 of the two is ever filled.
  ASSERT_TRUE(wait_for_output(*batch, "waiting for cameras on the learned ports (0 there")) << batch->output();
  plug(1, "h");
  EXPECT_EQ(batch->wait(120), 1) << batch->output();
  EXPECT_TRUE(contains(batch->output(), "the batch did not start")) << batch->output();
  EXPECT_TRUE(contains(batch->output(), "no camera on port 02 (hub ")) << batch->output();
  // A batch that never started takes no number, so the rule file still holds LINE-0007.
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0007\r\n");
}

TEST_F(UnattendedBatch, ACameraThatComesBackLetsTheBatchStart) {
  batch_station(2);
  learn({1, 2});
  // Time enough (scaled) for the camera to come back before the batch gives
  // up on it.
  ::setenv("BURNBOX_TIME_SCALE", "0.05", 1);
  // The time scale is set after learn() and before this start, so it applies to the batch and not
  // to the learning.
  std::unique_ptr<Process> batch = start_burnbox({"--multi-once"});
  ASSERT_TRUE(wait_for_output(*batch, "(0 there")) << batch->output();
  plug(1, "h");
  // The second camera waits until the batch has counted one; plugged in sooner, the two could be
  // seen together and the partial set would go untested.
  ASSERT_TRUE(wait_for_output(*batch, "(1 there")) << batch->output();
  plug(2, "h");
  EXPECT_EQ(batch->wait(120), 0) << batch->output();
  EXPECT_TRUE(contains(batch->output(), "port 02: state 38 pass")) << batch->output();
}

TEST_F(UnattendedBatch, WaitingBatchEndsOnSigterm) {
  batch_station(1);
  learn({1});
  std::unique_ptr<Process> batch = start_burnbox({"--multi-once"});
  ASSERT_TRUE(wait_for_output(*batch, "SIGTERM stops the batch")) << batch->output();
  batch->signal(SIGTERM);
  // A stopped batch ends with 1, unlike the waiting single-camera run, whose status is 190.
  EXPECT_EQ(batch->wait(120), 1) << batch->output();
}

TEST_F(UnattendedBatch, TheMultiCameraWindowSaysItWaitsAndEndsOnASignal) {
  batch_station(1);
  // Without --multi-once, MultipleMode=1 from the settings opens the multi-camera window, and the
  // -s switch is reported as ignored.
  std::unique_ptr<Process> window = start_burnbox({"-s", "cam.bin"});
  ASSERT_TRUE(wait_for_output(*window, "switches are not looked at in this mode")) << window->output();
  window->signal(SIGINT);
  // Only the end itself is checked, with whatever code; an empty result would mean a hang.
  EXPECT_TRUE(window->wait(120).has_value()) << window->output();
}

TEST_F(UnattendedBatch, AnImageOver64KiBFailsItsPortsNamingTheFile) {
  batch_station(1);
  learn({1});
  std::string big = TestEnv::read_file(env.home() / "cam.bin");
  // 65537 is one byte more than the 65536 allowed. The image keeps its real beginning and is
  // padded with 0xFF, so its length is what gets it refused.
  big.resize(65537, '\xFF');
  write_bytes("cam.bin", big);
  plug(1, "h");
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "cam.bin is 65537 bytes; the multi-camera window takes images up to 65536 bytes"))
      << output;
  // The port is reported as failed, yet nothing was written to the camera, so the serial number
  // checked next has not moved.
  EXPECT_TRUE(contains(output, "port 01: state 27 fail (not burned)")) << output;
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0007\r\n");
}

}  // namespace
}  // namespace burnbox::e2e
