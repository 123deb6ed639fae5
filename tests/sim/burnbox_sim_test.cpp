// burnbox-sim as a person uses it from a shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "sim/bench_files.h"
#include "support/test_env.h"
#include "test_images.h"

namespace burnbox::sim {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
namespace fs = std::filesystem;

// The arguments are joined to the program path by a space and are not quoted, so a path or value
// containing a space would have to be quoted by the caller.
class BurnboxSimTest : public burnbox::testing::EnvTest {
 protected:
  // The exit code is the return value, while the captured text is handed over only if the caller
  // passes a string. That string is overwritten, not appended to, so one variable can serve
  // several runs.
  int run(const std::string& arguments, std::string* output = nullptr) {
    std::string command = (burnbox::testing::bin_dir() / "burnbox-sim").string() + " " + arguments;
    std::string text;
    int code = burnbox::testing::run_command(command, &text);
    if (output != nullptr) *output = text;
    return code;
  }
  std::string bench() const { return env.bench().string(); }
};

TEST_F(BurnboxSimTest, NewPlugShowReadFaultUnplug) {
  std::string out;
  ASSERT_EQ(run("new " + bench()), 0);
  // The image is 0x4000 bytes long, far smaller than the 128 KiB part, so the later read can also
  // check what lies behind it.
  std::vector<uint8_t> image = testing::header_image({0x1B40, 0x812C, 0x0305}, {"Maker \"A\"", "Cam", "SN0001"});
  fs::path image_file = env.root() / "image.bin";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the plug command opens it.
  std::ofstream(image_file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

  ASSERT_EQ(run("plug " + bench() + " --port 3 --family k --flash-type 137 --image " + image_file.string(), &out), 0)
      << out;
  // This camera is described by chip, register and flash id instead of a family, and it gets no
  // image, so the listing below must show it in its loader.
  ASSERT_EQ(run("plug " + bench() + " --port 5 --chip 0xA8 --reg 0x20D0=0x10 --flash C84015", &out), 0) << out;
  ASSERT_EQ(run("show " + bench(), &out), 0);
  // The ids are those put into the image's descriptor, and the quotes inside the maker name must
  // come back escaped so that the line can still be split into fields.
  EXPECT_THAT(out, HasSubstr("hub1 3 1b40:812c bcdDevice 0305 \"Maker \\\"A\\\"\" \"Cam\" \"SN0001\" chip 0xC5 "
                             "flash 9F=EF3011 image\n"));
  EXPECT_THAT(out, HasSubstr("hub1 5 1b3f:0b01 bcdDevice 0100 \"\" \"\" \"\" chip 0xA8 flash 9F=C84015 loader\n"));

  fs::path copy = env.root() / "copy.bin";
  ASSERT_EQ(run("read " + bench() + " --port 3 --out " + copy.string()), 0);
  std::string flash = burnbox::testing::TestEnv::read_file(copy);
  // The size must be asserted before the next two checks, because they read the first 0x4000 bytes
  // and the last one without a bounds check.
  ASSERT_EQ(flash.size(), 128u * 1024u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), reinterpret_cast<const uint8_t*>(flash.data())));
  // The last byte lies beyond the 16 KiB image, so it must still have the erased value.
  EXPECT_EQ(static_cast<uint8_t>(flash.back()), 0xFF);

  ASSERT_EQ(run("fault " + bench() + " --port 3 --fail-transfer 7 --status 0x80004005 --count 3", &out), 0) << out;
  std::string description = burnbox::testing::TestEnv::read_file(env.bench() / kDescriptionFile);
  // The three keys are matched as one run of text, so their order and the hexadecimal form of the
  // status are part of the check.
  EXPECT_THAT(description, HasSubstr("fail-transfer = 7\nfail-status = 0x80004005\nfail-count = 3\n"));
  ASSERT_EQ(run("fault " + bench() + " --port 3 --clear"), 0);
  EXPECT_THAT(burnbox::testing::TestEnv::read_file(env.bench() / kDescriptionFile),
              ::testing::Not(HasSubstr("fail-transfer")));

  ASSERT_EQ(run("unplug " + bench() + " --port 3"), 0);
  // Unplugging also removes the file that holds the flash contents of the port.
  EXPECT_FALSE(fs::exists(env.bench() / "hub1-port3.bin"));
  ASSERT_EQ(run("show " + bench(), &out), 0);
  EXPECT_THAT(out, ::testing::Not(HasSubstr("hub1 3 ")));
}

// One valid camera on port 1 is set up first. The description is saved after that and compared
// once at the end, so a change left by any refused command in the table shows up.
TEST_F(BurnboxSimTest, BadInputIsRefusedAndTheBenchStaysAsItWas) {
  ASSERT_EQ(run("new " + bench()), 0);
  ASSERT_EQ(run("plug " + bench() + " --port 1 --family n"), 0);
  std::string before = burnbox::testing::TestEnv::read_file(env.bench() / kDescriptionFile);
  fs::path big = env.root() / "big.bin";
  // 200 * 1024 is 204800 bytes, more than the 131072 of the family k part used below.
  std::ofstream(big, std::ios::binary) << std::string(200 * 1024, 'x');

  // In this table code 2 stands for a command line that is wrong in itself, and code 1 for a
  // well-formed one that the bench or the image file does not allow.
  struct Case {
    std::string arguments;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"plug " + bench() + " --port 1 --family k", 1, "port hub1:1 is taken"},
      {"plug " + bench() + " --port 9 --family k", 1, "hub hub1 has 8 ports"},
      {"plug " + bench() + " --port 2 --family k --image " + big.string(), 1, "the flash only 131072"},
      {"plug " + bench() + " --port 2", 2, "--chip or a --family"},
      {"plug " + bench() + " --port 2 --family k --flash-type 200", 2, "not in the flash type table"},
      {"plug " + bench() + " --port 2 --family k --colour red", 2, "unknown option --colour"},
      // 2^54 + 4 kilobytes: the product wraps to 4096 in 64 bits.
      {"plug " + bench() + " --port 2 --family k --flash C87713 --flash-size 18014398509481988K", 2,
       "--flash-size is a multiple of 4096 up to 64M"},
      {"unplug " + bench() + " --port 4", 1, "no camera on hub1 port 4"},
      {"fault " + bench() + " --port 1", 2, "--clear alone"},
      {"new " + bench(), 1, "a bench is already here"},
      {"frobnicate " + bench(), 2, "unknown verb"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.arguments, &out), c.code) << c.arguments;
    EXPECT_THAT(out, HasSubstr(c.message)) << c.arguments;
  }
  EXPECT_EQ(burnbox::testing::TestEnv::read_file(env.bench() / kDescriptionFile), before);
  // Several refused commands aimed at port 2, and none may leave a flash file behind.
  EXPECT_FALSE(fs::exists(env.bench() / "hub1-port2.bin"));

  // A malformed description: every verb names the file and line, and leaves it alone.
  std::ofstream(env.bench() / kDescriptionFile, std::ios::app) << "[camera hub1]\n";
  // The text is read again after the bad line was added, so the comparison below also proves that
  // the bad line is neither dropped nor repaired.
  std::string broken = burnbox::testing::TestEnv::read_file(env.bench() / kDescriptionFile);
  std::string out;
  EXPECT_EQ(run("plug " + bench() + " --port 2 --family k", &out), 1);
  // The path followed by a colon is matched, but the line number after it is left open.
  EXPECT_THAT(out, HasSubstr((env.bench() / kDescriptionFile).string() + ":"));
  EXPECT_EQ(burnbox::testing::TestEnv::read_file(env.bench() / kDescriptionFile), broken);
}

TEST_F(BurnboxSimTest, HelpDocumentsEveryVerbAndOption) {
  std::string out;
  ASSERT_EQ(run("--help", &out), 0);
  for (const char* word : {"new DIR",
                           "hub DIR",
                           "plug DIR",
                           "unplug DIR",
                           "show DIR",
                           "read DIR",
                           "fault DIR",
                           "--xu primary|alternate|none",
                           "--transport ks|tunnel|both",
                           "--block 1024|4096",
                           "--interfaces 0|0,2",
                           "--virtual",
                           "--trace FILE",
                           "--drop-at K",
                           "--off-after-restart",
                           "--stuck-busy",
                           "--bad-checksum",
                           "--fail-transfer K",
                           "--status 0xS",
                           "BURNBOX_BENCH_TRACE"}) {
    EXPECT_THAT(out, HasSubstr(word));
  }
}

}  // namespace
}  // namespace burnbox::sim
