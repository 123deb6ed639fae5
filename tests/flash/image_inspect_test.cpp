/*
 * Runs the burnbox program with --inspect as a separate process and checks its exit status and
 * printed text. The inspect helper writes an image into the test's own folder and passes the path
 * on the command line, so file reading, classification and field location are exercised together.
 * A usable image must exit with 0, a readable but unusable one with 65, and a missing file with
 * 66.
 */
#include <gtest/gtest.h>

#include <string>

#include "flash/image_builder.h"
#include "support/test_env.h"

namespace burnbox {
namespace {

using testing::EnvTest;

class InspectCommand : public EnvTest {
 protected:
  // Returns the exit status of the program and leaves its text in output, which the checks also
  // print when they fail.
  int inspect(const std::vector<uint8_t>& image, std::string* output) {
    auto file = env.write_file("image.bin", std::string(image.begin(), image.end()));
    return testing::run_command((testing::bin_dir() / "burnbox").string() + " --inspect " + file.string(), output);
  }
};

TEST_F(InspectCommand, PrintsWhatTheImageHolds) {
  testing::HeaderSpec spec;
  auto image = testing::header_image(spec);
  std::string output;
  ASSERT_EQ(inspect(image.bytes, &output), 0) << output;
  for (const char* line : {"Image code:    h", "Header type:   0x16", "Vendor id:     0x0C45", "Product id:    0x6366",
                           "bcdDevice:     0x0107", "Type number:   0x2B1C", "String slots:  5", "\"SN0001\"",
                           "f=no g=no h=no i=no j=yes k=no"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
  // The offset depends on how the builder placed the strings, so the expected text is formatted
  // from image.strings[2] as four hex digits. Length 14 is the two leading descriptor bytes plus 2
  // * 6 for "SN0001".
  EXPECT_NE(output.find("2: offset 0x" +
                        [&] {
                          char text[8];
                          std::snprintf(text, sizeof text, "%04X", image.strings[2]);
                          return std::string(text);
                        }() +
                        ", length 14"),
            std::string::npos)
      << output;
}

TEST_F(InspectCommand, ImagesWithoutLayoutAndBrokenImages) {
  std::string output;
  // Bytes without a header or a device descriptor are no camera's image.
  EXPECT_EQ(inspect(std::vector<uint8_t>(0x1000, 0x00), &output), 65) << output;
  EXPECT_NE(output.find("Image code:    n"), std::string::npos) << output;
  EXPECT_NE(output.find("no camera family takes this image"), std::string::npos) << output;

  auto broken = testing::header_image().bytes;
  // Cutting at 0x60 keeps the leading header bytes but drops data they point to, so the failure is
  // reported as a reach past the end.
  broken.resize(0x60);
  EXPECT_EQ(inspect(broken, &output), 65) << output;
  EXPECT_NE(output.find("past the end of the image"), std::string::npos) << output;

  EXPECT_EQ(
      testing::run_command(
          (testing::bin_dir() / "burnbox").string() + " --inspect " + (env.root() / "missing.bin").string(), &output),
      66);
  EXPECT_NE(output.find("missing.bin"), std::string::npos) << output;
}

}  // namespace
}  // namespace burnbox
