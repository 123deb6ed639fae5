/*
 * Pins down how settings files are read and edited, both through the file functions and through
 * ProfileDocument, which works on text in memory. Reads fall back to the caller's default when the
 * file or key is absent. Writes change only the lines concerned, keep the file's encoding and line
 * ends, and either succeed whole or leave the old bytes in place. The file tests work in the home
 * folder of the test environment, and the last test drives parse, set and erase with generated
 * text.
 */
#include "platform/profile.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <thread>

#include "support/test_env.h"

namespace burnbox::platform {
namespace {

namespace fs = std::filesystem;
using testing::EnvTest;
using testing::TestEnv;
using namespace std::string_literals;

// Nearly every line stands for one parsing rule. The second [setting] differs from the first only
// in case, and its key Later is expected to be missing: reads use the first section of a name
// only.
constexpr char kSettings[] =
    "; settings of line 3\n"
    "[Setting]\n"
    "MultipleMode=1\n"
    "Count=12abc\n"
    "  Spaced =  7  \n"
    "Neg=-3\n"
    "Plus=+5\n"
    "Hex=0x10\n"
    "HexUpper=0X10\n"
    "HexTail=0x1fz\n"
    "NegHex=-0x10\n"
    "Octal=0o17\n"
    "Binary=0b101\n"
    "Word=abc\n"
    "Empty=\n"
    "QuotedInt=\" 7\"\n"
    "Wrap=4294967297\n"
    "Quoted=\" padded \"\n"
    "Single='x'\n"
    "Lone=\"half\n"
    "Dup=first\n"
    "Dup=second\n"
    "# not=a key\n"
    "junk line without equals\n"
    "[setting]\n"
    "Later=1\n"
    "[OTHER]\n"
    "MultipleMode=2\n";

struct IntCase {
  const char* section;
  const char* key;
  int expected;
};

// The default is returned for a missing or empty value, but a word without digits gives 0. Reading
// stops at the first character that doesn't fit, so 12abc gives 12 and 0x1fz gives 31. Only
// lowercase prefixes count, so 0X10 stops at the X and gives 0, while 0o17 is 8 + 7 = 15. Values
// wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
TEST_F(EnvTest, ProfileIntReadsLeadingNumberInItsPrefixedBaseOrDefault) {
  fs::path file = env.write_file("home/setting.ini", kSettings);
  const IntCase cases[] = {
      {"SETTING", "multiplemode", 1}, {" setting ", " MultipleMode ", 1},
      {"Setting", "Count", 12},       {"Setting", "Spaced", 7},
      {"Setting", "Neg", -3},         {"Setting", "Plus", 5},
      {"Setting", "Hex", 16},         {"Setting", "HexUpper", 0},
      {"Setting", "HexTail", 31},     {"Setting", "NegHex", -16},
      {"Setting", "Octal", 15},       {"Setting", "Binary", 5},
      {"Setting", "Word", 0},         {"Setting", "Empty", 99},
      {"Setting", "QuotedInt", 7},    {"Setting", "Wrap", 1},
      {"Setting", "Missing", 99},     {"Missing", "MultipleMode", 99},
      {"Setting", "Later", 99},       {"Setting", "not", 99},
      {"Other", "MultipleMode", 2},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(get_private_profile_int(file, c.section, c.key, 99), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(get_private_profile_int(env.home() / "absent.ini", "Setting", "MultipleMode", 99), 99);
}

// buffer_chars includes room for a terminating null, so 3 lets two characters through, and both 1
// and 0 give an empty string.
struct StringCase {
  const char* key;
  const char* default_value;
  size_t buffer_chars;
  const char* expected;
};

TEST_F(EnvTest, ProfileStringTrimsUnquotesAndTruncates) {
  fs::path file = env.write_file("home/setting.ini", kSettings);
  // Only a matching pair of quotes is removed, and the blanks inside it survive; a lone quote
  // stays. The first of two equal keys wins. An empty value is returned as it is, unlike in the
  // integer reads, and trailing blanks are trimmed from the default too.
  const StringCase cases[] = {
      {"Spaced", "", 520, "7"},
      {"Quoted", "", 520, " padded "},
      {"Single", "", 520, "x"},
      {"Lone", "", 520, "\"half"},
      {"Dup", "", 520, "first"},
      {"Dup", "", 3, "fi"},
      {"Empty", "dflt", 520, ""},
      {"Missing", "sf.bin", 520, "sf.bin"},
      {"Missing", "sf.bin  ", 520, "sf.bin"},
      {"Missing", "sf.bin", 3, "sf"},
      {"Missing", "sf.bin", 1, ""},
      {"Missing", "sf.bin", 0, ""},
  };
  for (const StringCase& c : cases) {
    EXPECT_EQ(get_private_profile_string(file, "setting", c.key, c.default_value, c.buffer_chars), c.expected)
        << c.key << " in " << c.buffer_chars;
  }
  EXPECT_EQ(get_private_profile_string(env.home() / "absent.ini", "Setting", "Bin", "sf.bin", 520), "sf.bin");
}

TEST(ProfileText, TruncationNeverSplitsACharacter) {
  ProfileDocument document = ProfileDocument::parse("[S]\nName=caf\xC3\xA9s\n");
  // The size counts characters, not bytes: 5 leaves room for four characters, which here take five
  // bytes because the last one is C3 A9. With 4 that character is dropped whole.
  EXPECT_EQ(document.get_string("S", "Name", "", 5), "caf\xC3\xA9");
  EXPECT_EQ(document.get_string("S", "Name", "", 4), "caf");
}

TEST_F(EnvTest, WritesKeepEveryOtherLineByteForByte) {
  fs::path file = env.write_file("home/setting.ini",
                                 "\xEF\xBB\xBF; line 3 station\r\n"
                                 "[SETTING]\r\n"
                                 "Bin = old.bin\r\n"
                                 "# operator note\r\n"
                                 "AutoDL=0\r\n"
                                 "\r\n"
                                 "; device sets follow\r\n"
                                 "[DEVICE]\r\n"
                                 "VID_1=1234");
  // The text up to the equals sign stays as written, so "Bin = " becomes "Bin =" plus the new
  // value. A new key goes after the section's last key, ahead of the blank line and comment that
  // lead into the next section. The unfinished last line gets its line end before PID_1 is added,
  // a new section is set off by a blank line, and nullopt deletes the key.
  EXPECT_TRUE(write_private_profile_string(file, "setting", "BIN", "camera_fw.bin"));
  EXPECT_TRUE(write_private_profile_string(file, "Setting", "DownloadStringOnly", "1"));
  EXPECT_TRUE(write_private_profile_string(file, "Device", "PID_1", "5678"));
  EXPECT_TRUE(write_private_profile_string(file, "STRING", "iSBurn", "1"));
  EXPECT_TRUE(write_private_profile_string(file, "SETTING", "AutoDL", std::nullopt));
  EXPECT_EQ(TestEnv::read_file(file),
            "\xEF\xBB\xBF; line 3 station\r\n"
            "[SETTING]\r\n"
            "Bin =camera_fw.bin\r\n"
            "# operator note\r\n"
            "DownloadStringOnly=1\r\n"
            "\r\n"
            "; device sets follow\r\n"
            "[DEVICE]\r\n"
            "VID_1=1234\r\n"
            "PID_1=5678\r\n"
            "\r\n"
            "[STRING]\r\n"
            "iSBurn=1\r\n");
  EXPECT_EQ(get_private_profile_string(file, "SETTING", "Bin", "", 520), "camera_fw.bin");
}

TEST_F(EnvTest, WriteCreatesMissingFileButNotItsFolder) {
  fs::path file = env.home() / "setting.ini";
  EXPECT_TRUE(write_private_profile_string(file, "SETTING", "VerifyFW", "1"));
  // A new file gets the line ends that every reader of it, Notepad too, reads as lines.
  EXPECT_EQ(TestEnv::read_file(file), "[SETTING]\r\nVerifyFW=1\r\n");
  EXPECT_FALSE(write_private_profile_string(env.home() / "no-such-folder" / "setting.ini", "SETTING", "A", "1"));
  EXPECT_FALSE(fs::exists(env.home() / "no-such-folder"));
  // Deleting from a missing file has nothing to do and creates nothing.
  EXPECT_TRUE(delete_profile_section(env.home() / "other.ini", "DEVICE"));
  EXPECT_FALSE(fs::exists(env.home() / "other.ini"));
}

TEST_F(EnvTest, DeletingASectionRemovesEveryCopyAndKeepsTheRest) {
  fs::path file = env.write_file("home/setting.ini",
                                 "[SETTING]\n"
                                 "DeviceSetCount=2\n"
                                 "[DEVICE]\n"
                                 "; set 1\n"
                                 "VID_1=1234\n"
                                 "TOFU_1=38\n"
                                 "\n"
                                 "; preview options\n"
                                 "[PREVIEW]\n"
                                 "Preview=1\n"
                                 "[device]\n"
                                 "VID_2=9999\n");
  // Only the first copy of the section is listed, so VID_2 is absent, yet the delete below must
  // remove both copies.
  EXPECT_EQ(profile_section_keys(file, "device"), (std::vector<std::string>{"VID_1", "TOFU_1"}));
  EXPECT_TRUE(delete_profile_section(file, "Device"));
  EXPECT_TRUE(profile_section_keys(file, "DEVICE").empty());
  EXPECT_TRUE(write_private_profile_string(file, "DEVICE", "VID_1", "4321"));
  // The comment inside the deleted section goes with it, but the blank line and comment just above
  // [PREVIEW] count as that section's and stay. The added lines end in LF like the rest of the
  // file.
  EXPECT_EQ(TestEnv::read_file(file),
            "[SETTING]\n"
            "DeviceSetCount=2\n"
            "\n"
            "; preview options\n"
            "[PREVIEW]\n"
            "Preview=1\n"
            "\n"
            "[DEVICE]\n"
            "VID_1=4321\n");
}

TEST_F(EnvTest, RefusedValueLeavesFileUnchanged) {
  const std::string original = "[SETTING]\nBin=a.bin\n";
  fs::path file = env.write_file("home/setting.ini", original);
  // A line break in the value would add lines of its own to the file, and a bracket in the section
  // or an equals sign in the key would read back as a different name.
  EXPECT_FALSE(write_private_profile_string(file, "SETTING", "Bin", "x.bin\n[DEBUG]\ndev=quill52"));
  EXPECT_FALSE(write_private_profile_string(file, "SETTING]x", "Bin", "x"));
  EXPECT_FALSE(write_private_profile_string(file, "SETTING", "Bin=", "x"));
  EXPECT_EQ(TestEnv::read_file(file), original);
}

#ifndef _WIN32
// A write whose bytes cannot reach the disk (here: the file size limit) must
// leave the old file whole.
TEST_F(EnvTest, FailedWriteLeavesOldFileWhole) {
  const std::string original = "[SETTING]\nBin=a.bin\n";
  fs::path file = env.write_file("home/setting.ini", original);
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  struct rlimit small = limit;
  // Eight bytes are fewer than the old text or the new one needs. With SIGXFSZ ignored, a write
  // past the limit returns an error instead of ending the process.
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is held until the limit is restored, since the limit covers every file the process
  // writes, including redirected test output.
  bool written = write_private_profile_string(file, "SETTING", "Bin", "a much longer image name.bin");
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_FALSE(written);
  EXPECT_EQ(TestEnv::read_file(file), original);
  // Only setting.ini may remain in the folder; a second entry would be the temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.home()), fs::directory_iterator()), 1) << "temporary file left";
}

TEST_F(EnvTest, WriteIntoReadOnlyFolderFailsAndKeepsFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string original = "[SETTING]\nBin=a.bin\n";
  fs::path file = env.write_file("home/setting.ini", original);
  // Without write permission on the folder no file can be created or renamed in it. The permission
  // comes back before the checks, so that the folder can be cleaned up even if one fails.
  fs::permissions(env.home(), fs::perms::owner_read | fs::perms::owner_exec);
  bool written = write_private_profile_string(file, "SETTING", "Bin", "b.bin");
  fs::permissions(env.home(), fs::perms::owner_all);
  EXPECT_FALSE(written);
  EXPECT_EQ(TestEnv::read_file(file), original);
}
#endif

TEST_F(EnvTest, UnreadableFileGivesDefaultsAndIsNeverWrittenOver) {
  fs::path not_a_file = env.home() / "setting.ini";
  // A folder at the file's path can't be read as a file even by root, whom permission bits would
  // not stop.
  fs::create_directories(not_a_file / "inside");
  EXPECT_EQ(get_private_profile_int(not_a_file, "SETTING", "MultipleMode", 7), 7);
  EXPECT_FALSE(write_private_profile_string(not_a_file, "SETTING", "Bin", "a.bin"));
  EXPECT_TRUE(fs::is_directory(not_a_file / "inside"));
}

TEST_F(EnvTest, BinaryFileGivesDefaultsAndKeepsItsBytes) {
  std::string binary;
  // The factor is odd, so each run of 256 steps yields every byte value once. The 4096 bytes thus
  // hold nulls, line ends, brackets and equals signs, the same on every run.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
  fs::path file = env.write_file("home/setting.ini", binary);
  EXPECT_EQ(get_private_profile_int(file, "SETTING", "MultipleMode", 5), 5);
  EXPECT_TRUE(write_private_profile_string(file, "SETTING", "MultipleMode", "1"));
  // The new section may only be appended; the bytes before it must not be normalised.
  EXPECT_TRUE(TestEnv::read_file(file).starts_with(binary));
  EXPECT_EQ(get_private_profile_int(file, "SETTING", "MultipleMode", 5), 1);
}

TEST(ProfileText, NulFillerEndsTheReadablePartOfALine) {
  // The s suffix keeps the nulls, which a plain literal would lose at the first one. A size of 7
  // has room for six characters, so a null kept after 40000 would show in the result.
  ProfileDocument document = ProfileDocument::parse("[OTHERS]\r\nFLASH_SIZE=40000\0\0\0\0\0"s);
  EXPECT_EQ(document.get_string("OTHERS", "FLASH_SIZE", "20000", 7), "40000");
}

TEST_F(EnvTest, Utf16FileIsReadAndWrittenBackInUtf16) {
  const std::u16string text = u"[SETTING]\r\nBin=caf\u00e9.bin\r\n";
  // FF FE marks little-endian UTF-16, so the low byte of each unit goes first: U+00E9 is stored as
  // E9 00 and must come back as UTF-8 C3 A9.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  fs::path file = env.write_file("home/setting.ini", bytes);
  EXPECT_EQ(get_private_profile_string(file, "SETTING", "Bin", "", 520), "caf\xC3\xA9.bin");
  EXPECT_TRUE(write_private_profile_string(file, "SETTING", "AutoDL", "1"));
  std::string written = TestEnv::read_file(file);
  EXPECT_TRUE(written.starts_with(bytes));
  EXPECT_EQ(get_private_profile_int(file, "SETTING", "AutoDL", 0), 1);
}

TEST_F(EnvTest, ConcurrentWritersKeepEachOthersKeys) {
  fs::path file = env.home() / "setting.ini";
  // Each write reads the whole file and replaces it, so without a lock around both steps one
  // thread would drop the key the other had just added. All 40 keys must be there, although the
  // file doesn't exist at the start and both threads may try to create it.
  constexpr int kWrites = 20;
  auto writer = [&](const char* prefix) {
    for (int i = 0; i < kWrites; ++i) {
      write_private_profile_string(file, "SETTING", prefix + std::to_string(i), "1");
    }
  };
  std::thread first(writer, "A");
  std::thread second(writer, "B");
  first.join();
  second.join();
  EXPECT_EQ(profile_section_keys(file, "SETTING").size(), 2u * kWrites);
}

// Scrambled texts built from the characters that matter to the parser: reading
// never fails, an unchanged document gives back its bytes, and every edit
// reads back as made.
TEST(ProfileText, AnyTextSurvivesReadingAndEditing) {
  const std::string alphabet = "[]=;# \t\r\n\0aAbB\xEF\xBB\xBF\""s;
  // The fixed seed makes every run build the same texts, so a failure can be repeated. The
  // characters are picked from the bits above the lowest eight, because the low bits of such a
  // generator repeat quickly.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (size_t n = next() % 60; n > 0; --n) text += alphabet[(next() >> 8) % alphabet.size()];
    ProfileDocument document = ProfileDocument::parse(text);
    ASSERT_EQ(document.text(), text);
    const std::string section = (next() & 1) ? "a" : "B";
    const std::string key = (next() & 1) ? "A" : "b";
    // The result is ignored: the random text may or may not hold the key, and only a normal return
    // matters here.
    document.get_string(section, key, "", 8);
    ASSERT_TRUE(document.set(section, key, "v 1"));
    ASSERT_EQ(ProfileDocument::parse(document.text()).get_string(section, key, "", 520), "v 1") << text;
    document.erase_key(section, key);
    // Each check parses the written text again, so it covers the bytes a file would get and not
    // just the document's state. The random text can hold a key or section more than once, and no
    // copy may be left to turn up after an erase.
    ASSERT_FALSE(ProfileDocument::parse(document.text()).raw_value(section, key).has_value()) << text;
    document.erase_section(section);
    ASSERT_FALSE(ProfileDocument::parse(document.text()).has_section(section)) << text;
  }
}

}  // namespace
}  // namespace burnbox::platform
