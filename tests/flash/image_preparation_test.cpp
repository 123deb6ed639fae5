#include "image/image_preparation.h"

#include <gtest/gtest.h>

#include <map>

#include "camera/family_code.h"
#include "flash/image_builder.h"
#include "image/image_analysis.h"
#include "image/string_slot.h"

namespace burnbox::flash {
namespace {

// Hands out the values it was given, in the order asked, and records what
// it was asked and told.
class ScriptedValues : public image::StringValueSource {
 public:
  explicit ScriptedValues(std::map<int, std::optional<std::string>> values) : values_(std::move(values)) {}
  std::optional<std::string> take(int slot) override {
    taken.push_back(slot);
    return values_[slot];
  }
  bool placed(int slot, const std::string&) override {
    placed_slots.push_back(slot);
    return true;
  }
  std::vector<int> taken;
  std::vector<int> placed_slots;

 private:
  std::map<int, std::optional<std::string>> values_;
};

struct Prepared {
  image::ImageAnalysis analysis;
  image::ImagePreparation result;
};

Prepared prepare(std::vector<uint8_t> image, image::ImagePreparationRequest request,
                 int string_location = image::kStringLocSearch) {
  Prepared out;
  out.analysis = image::analyse_image({.image = image, .flash_type = 145, .string_location = string_location});
  request.image = image;
  request.analysis = &out.analysis;
  out.result = image::prepare_image(request);
  return out;
}

std::vector<std::string> texts_of(std::vector<uint8_t> image) {
  std::vector<std::string> out;
  for (const image::StringSlot& slot : image::analyse_image({.image = image}).layout.strings)
    out.push_back(image::slot_text(slot));
  return out;
}

TEST(ImagePreparation, WritesTheStringsInTheOrderTheyAreTaken) {
  ScriptedValues values({{image::kSerialString, "SN000123"}, {image::kManufacturerString, "Other"}});
  const Prepared prepared =
      prepare(testing::header_image().bytes,
              {.string_slots = {image::kSerialString, image::kManufacturerString}, .values = &values});
  ASSERT_TRUE(prepared.result.result.ok()) << prepared.result.result.message;
  EXPECT_EQ(values.taken, (std::vector<int>{image::kSerialString, image::kManufacturerString}));
  EXPECT_EQ(values.placed_slots, values.taken);
  EXPECT_EQ(texts_of(prepared.result.image), (std::vector<std::string>{"Other", "Camera", "SN000123", "Four", "Five"}));
}

// A string refused by its slot or by its source leaves the strings after it
// untaken: their rule files are not touched.
TEST(ImagePreparation, ARefusedStringStopsBeforeTheNext) {
  struct Case {
    const char* name;
    std::optional<std::string> serial;
    bool names_value;
  };
  const Case cases[] = {
      {"value longer than a slot", std::string(40, 'S'), true},
      {"source refuses", std::nullopt, false},
  };
  for (const Case& c : cases) {
    ScriptedValues values({{image::kSerialString, c.serial}, {image::kProductString, "P"}});
    const Prepared prepared =
        prepare(testing::header_image().bytes,
                {.string_slots = {image::kSerialString, image::kProductString}, .values = &values});
    EXPECT_FALSE(prepared.result.result.ok()) << c.name;
    EXPECT_EQ(values.taken, (std::vector<int>{image::kSerialString})) << c.name;
    EXPECT_TRUE(values.placed_slots.empty()) << c.name;
    EXPECT_EQ(!prepared.result.result.message.empty(), c.names_value) << c.name;
  }
}

TEST(ImagePreparation, NewIdsGoIntoTheImageOnlyWhereAsked) {
  for (bool into_image : {false, true}) {
    const auto source = testing::header_image();
    const Prepared prepared = prepare(source.bytes, {.new_ids = {0x1234, 0, 0x0200}, .new_ids_into_image = into_image});
    ASSERT_TRUE(prepared.result.result.ok()) << prepared.result.result.message;
    ASSERT_TRUE(prepared.result.ids);
    EXPECT_EQ(prepared.result.ids->vid, 0x1234);
    EXPECT_EQ(prepared.result.ids->pid, 0x6366) << "an id of 0 keeps the image's";
    EXPECT_EQ(prepared.result.ids->bcd, 0x0200);
    const image::UsbIds in_image = image::ids_in_image(prepared.result.image, prepared.analysis.layout);
    EXPECT_EQ(in_image.vid, into_image ? 0x1234 : 0x0C45);
    EXPECT_EQ(in_image.bcd, into_image ? 0x0200 : 0x0107);
  }
}

// A family 'l' camera with its strings in their own block keeps the ids
// its flash holds; a blank flash gives the camera's identity.
TEST(ImagePreparation, StringBlockCameraKeepsTheIdsOfItsFlash) {
  const std::vector<uint8_t> image = testing::image_f();
  std::vector<uint8_t> scratch = image;
  const image::ImageAnalysis analysis =
      image::analyse_image({.image = scratch, .flash_type = 145, .string_location = image::kStringLocBlock});
  ASSERT_TRUE(analysis.layout.vid_offset && analysis.layout.pid_offset && analysis.layout.bcd_offset);
  testing::ImageBuilder head(0x10000, 0xFF);
  head.le16(*analysis.layout.vid_offset, 0x0AAA).le16(*analysis.layout.pid_offset, 0x0BBB);
  head.le16(*analysis.layout.bcd_offset, 0x0CCC);
  const std::vector<uint8_t> blank_head(0x10000, 0xFF);
  struct Case {
    const char* name;
    std::vector<uint8_t> flash_head;
    image::UsbIds expected;
  };
  const Case cases[] = {
      {"written flash", head.build(), {0x0AAA, 0x0BBB, 0x0CCC}},
      {"blank flash", blank_head, {0x1111, 0x2222, 0x3333}},
      {"flash not read", {}, {0x1111, 0x2222, 0x3333}},
  };
  for (const Case& c : cases) {
    const Prepared prepared = prepare(
        image,
        {.family = camera::FamilyCode::kL, .camera_ids = {0x1111, 0x2222, 0x3333}, .camera_flash_head = c.flash_head},
        image::kStringLocBlock);
    ASSERT_TRUE(prepared.result.result.ok()) << c.name << ": " << prepared.result.result.message;
    ASSERT_TRUE(prepared.result.ids) << c.name;
    EXPECT_EQ(prepared.result.ids->vid, c.expected.vid) << c.name;
    EXPECT_EQ(prepared.result.ids->pid, c.expected.pid) << c.name;
    EXPECT_EQ(prepared.result.ids->bcd, c.expected.bcd) << c.name;
  }
}

}  // namespace
}  // namespace burnbox::flash
