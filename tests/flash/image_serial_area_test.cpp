#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "flash/image_builder.h"
#include "flash/image_fake_flash.h"
#include "image/classify_image.h"
#include "image/locate_image_fields.h"
#include "image/serial_area.h"
#include "image/string_slot.h"
#include "support/test_env.h"

namespace burnbox::flash {
namespace {

using testing::FakeFlash;
using testing::HeaderSpec;
using testing::ImageBuilder;

std::vector<std::string> strings_of(std::vector<uint8_t> image) {
  image::ImageLayout layout;
  int mode = image::kStringLocSearch;
  EXPECT_TRUE(image::locate_image_fields(image, 145, image::classify_image(image), layout, mode).ok());
  std::vector<std::string> out;
  for (const image::StringSlot& slot : layout.strings) out.push_back(image::slot_text(slot));
  return out;
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::string text = burnbox::testing::TestEnv::read_file(path);
  return {text.begin(), text.end()};
}

// A flash whose header table says the serial-number area is at 0x4000.
void put_flash_header(FakeFlash& camera, uint32_t entry) {
  // Bytes 4 and 5 give the table offset 0x0040, high byte first. The entry there reads 0x3000, and
  // the expected area address is one 0x1000 sector beyond it. The entry parameter is a byte offset
  // in the table, not an index.
  camera.put(0, {0x89, 0x16, 0x00, 0x00, 0x00, 0x40});
  camera.put(0x40 + entry, {0x30, 0x00});
}

using SerialAreaAddress = burnbox::testing::EnvTest;

TEST_F(SerialAreaAddress, ByFamily) {
  struct Row {
    image::FamilyCode family;
    uint32_t entry;
  };
  for (const Row& row :
       {Row{camera::FamilyCode::kJ, 116}, Row{camera::FamilyCode::kK, 122}, Row{camera::FamilyCode::kM, 156}}) {
    FakeFlash camera(row.family);
    put_flash_header(camera, row.entry);
    EXPECT_EQ(image::serial_area_address(camera), 0x4000u) << row.family;
    EXPECT_EQ(camera.window_reads, 2);
  }
  EXPECT_EQ(image::serial_area_address(*std::make_unique<FakeFlash>(camera::FamilyCode::kH)), 0xE000u);
  EXPECT_EQ(image::serial_area_address(*std::make_unique<FakeFlash>(camera::FamilyCode::kI)), 0xE000u);
  EXPECT_EQ(image::serial_area_address(*std::make_unique<FakeFlash>(camera::FamilyCode::kF)), image::kNoSerialArea);
  FakeFlash blank(camera::FamilyCode::kJ);
  EXPECT_EQ(image::serial_area_address(blank), image::kNoSerialArea);
  FakeFlash failing(camera::FamilyCode::kK);
  put_flash_header(failing, 122);
  failing.failing_addresses.insert(0x40 + 122);
  EXPECT_EQ(image::serial_area_address(failing), image::kNoSerialArea);
}

class KeepSerialArea : public burnbox::testing::EnvTest {};

TEST_F(KeepSerialArea, HelperFilesLiveInThePrivateTemporaryFolder) {
  EXPECT_EQ(image::serial_helper_file(camera::FamilyCode::kH, 1), env.runtime() / "burnbox" / "Okapi_AVSN.bin");
  EXPECT_EQ(image::serial_helper_file(camera::FamilyCode::kN, 2).filename(), "Gecko_AVSN-2.bin");
  EXPECT_EQ(image::serial_helper_file(camera::FamilyCode::kF, 1).filename(), "default_AVSN.bin");
  EXPECT_EQ(image::serial_helper_file(camera::FamilyCode::kM, 1).filename(), "Kiwi_AVSN.bin");
}

TEST_F(KeepSerialArea, OkapiKeepsTheCamerasSectorAndSavesItsSlot) {
  HeaderSpec spec;
  spec.size = 0x10000;
  auto image = testing::header_image(spec).bytes;
  FakeFlash camera(camera::FamilyCode::kH);
  auto slot = testing::string_slot("SN-OLD");
  camera.put(0xE000, slot);
  camera.put(0xE800, {1, 2, 3});
  const size_t length = image.size();
  ASSERT_TRUE(image::keep_serial_area(image, camera).ok());
  EXPECT_EQ(image.size(), length);
  EXPECT_TRUE(std::equal(image.begin() + 0xE000, image.begin() + 0xF000, camera.bytes().begin() + 0xE000));
  auto saved = file_bytes(image::serial_helper_file(camera::FamilyCode::kH, 1));
  EXPECT_EQ(saved.size(), slot[1] + 5u);

  // After an interrupted rework the camera's area is erased: the saved slot returns.
  FakeFlash erased(camera::FamilyCode::kH);
  auto again = testing::header_image(spec).bytes;
  ASSERT_TRUE(image::keep_serial_area(again, erased).ok());
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), again.begin() + 0xE000));
  EXPECT_EQ(again[0xE000 + saved.size()], 0xFF);
}

TEST_F(KeepSerialArea, OkapiRefusesWithoutTouchingTheImage) {
  FakeFlash camera(camera::FamilyCode::kI);
  auto short_image = testing::header_image().bytes;
  EXPECT_FALSE(image::keep_serial_area(short_image, camera).ok());
  HeaderSpec spec;
  spec.size = 0x10000;
  auto image = testing::header_image(spec).bytes;
  const auto before = image;
  camera.failing_addresses.insert(0xE000);
  image::ImageResult result = image::keep_serial_area(image, camera);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.message.find("0xE000"), std::string::npos);
  EXPECT_EQ(image, before);
}

TEST_F(KeepSerialArea, HeaderImageTakesBothCameraAreasIntoItsStrings) {
  HeaderSpec spec;
  spec.spare = 64;
  const auto original = testing::header_image(spec).bytes;
  FakeFlash camera(camera::FamilyCode::kJ);
  put_flash_header(camera, 116);
  camera.put(0x4000, testing::string_slot("Camera Maker Inc"));
  camera.put(0x5000, testing::string_slot("SN-CAMERA-0042"));
  auto image = original;
  image::ImageResult result = image::keep_serial_area(image, camera);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(image.size(), original.size());
  const std::vector<std::string> kept = {"Camera Maker Inc", "Camera", "SN-CAMERA-0042", "Four", "Five"};
  EXPECT_EQ(strings_of(image), kept);
  EXPECT_EQ(file_bytes(image::serial_helper_file(camera::FamilyCode::kJ, 1)), testing::string_slot("Camera Maker Inc"));
  EXPECT_EQ(file_bytes(image::serial_helper_file(camera::FamilyCode::kJ, 2)), testing::string_slot("SN-CAMERA-0042"));

  // Erased areas (an interrupted rework): the helper files hold what the camera had.
  FakeFlash erased(camera::FamilyCode::kJ);
  put_flash_header(erased, 116);
  image = original;
  ASSERT_TRUE(image::keep_serial_area(image, erased).ok());
  EXPECT_EQ(strings_of(image), kept);

  // Without helper files: the built-in defaults.
  std::filesystem::remove(image::serial_helper_file(camera::FamilyCode::kJ, 1));
  std::filesystem::remove(image::serial_helper_file(camera::FamilyCode::kJ, 2));
  image = original;
  ASSERT_TRUE(image::keep_serial_area(image, erased).ok());
  auto defaults = strings_of(image);
  EXPECT_EQ(defaults[0], "Arvelon INC.");
  EXPECT_EQ(defaults[2], "\x07");
}

TEST_F(KeepSerialArea, SecondAreaOnlyWhenTheDescriptorNamesASerialString) {
  HeaderSpec spec;
  spec.serial_index = 0;
  spec.spare = 64;
  auto image = testing::header_image(spec).bytes;
  FakeFlash camera(camera::FamilyCode::kJ);
  put_flash_header(camera, 116);
  camera.put(0x4000, testing::string_slot("Maker"));
  camera.put(0x5000, testing::string_slot("SN-CAMERA-0042"));
  ASSERT_TRUE(image::keep_serial_area(image, camera).ok());
  EXPECT_EQ(strings_of(image)[2], "SN0001");
  EXPECT_FALSE(std::filesystem::exists(image::serial_helper_file(camera::FamilyCode::kJ, 2)));
}

TEST_F(KeepSerialArea, OtherImagesAreLeftOrRefusedWhole) {
  // No header table: nothing to put the area into.
  FakeFlash camera(camera::FamilyCode::kK);
  auto plain = testing::image_c();
  const auto plain_before = plain;
  ASSERT_TRUE(image::keep_serial_area(plain, camera).ok());
  EXPECT_EQ(plain, plain_before);

  // A table that cannot be rebuilt takes the area only in place.
  HeaderSpec spec;
  spec.header_type = 0x19;
  spec.strings = {"Manufacturer Name X", "Camera", "SN0001", "Four", "Five"};
  auto mcm = testing::header_image(spec).bytes;
  FakeFlash other(camera::FamilyCode::kO);
  ASSERT_TRUE(image::keep_serial_area(mcm, other).ok());
  EXPECT_EQ(strings_of(mcm)[0], "Arvelon INC.");
  spec.strings[0] = "Maker";
  auto tight = testing::header_image(spec).bytes;
  const auto tight_before = tight;
  EXPECT_FALSE(image::keep_serial_area(tight, other).ok());
  EXPECT_EQ(tight, tight_before);

  // A failing camera read refuses.
  FakeFlash failing(camera::FamilyCode::kJ);
  put_flash_header(failing, 116);
  failing.failing_addresses.insert(0x4000);
  auto image = testing::header_image().bytes;
  const auto before = image;
  EXPECT_FALSE(image::keep_serial_area(image, failing).ok());
  EXPECT_EQ(image, before);
}

// Family 'n' cameras keep identity records and strings chosen by their
// configuration block.
std::vector<uint8_t> gecko_slot(std::string_view text) {
  auto slot = testing::string_slot(text);
  return {slot.begin() + 2, slot.end()};
}

TEST_F(KeepSerialArea, GeckoSingleStageCopiesTheSelectedRecords) {
  FakeFlash camera(camera::FamilyCode::kN);
  camera.put(0x2000, {'M', 'O', 'S', 'S'});
  camera.put(0x2046, {0x45, 0x0C, 0x01, 0x6A, 0x10, 0x01});
  camera.put(0x208E, {2});
  camera.put(0x2090, {3});
  camera.put(0x2100, gecko_slot("Gecko two"));
  camera.put(0x214C, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  camera.put(0x2140, gecko_slot("Gecko three"));
  auto image = testing::image_k_single();
  ASSERT_TRUE(image::keep_serial_area(image, camera).ok());
  EXPECT_TRUE(std::equal(image.begin() + 0x2046, image.begin() + 0x204C, camera.bytes().begin() + 0x2046));
  EXPECT_TRUE(std::equal(image.begin() + 0x2100, image.begin() + 0x2114, camera.bytes().begin() + 0x2100));
  EXPECT_TRUE(std::equal(image.begin() + 0x214C, image.begin() + 0x2152, camera.bytes().begin() + 0x214C));
  EXPECT_EQ(image[0x2140 + 2], 'G');
  EXPECT_EQ(image[0x2100 + gecko_slot("Gecko two").size()], 0);  // nothing past the slot's length
}

TEST_F(KeepSerialArea, GeckoTwoStageMapsFlashToImageOffsets) {
  FakeFlash camera(camera::FamilyCode::kN);
  camera.registers[0x20D9] = 0x80;
  camera.put(0x7041, {1});
  camera.put(0x7064, {0x00, 0x00, 0x80, 0x00});
  camera.put(0x702E, {1});
  camera.put(0xA000, {'M', 'O', 'S', 'S'});
  camera.put(0xA040, {0x45, 0x0C, 0x02, 0x6B, 0x20, 0x01});
  camera.put(0xA0C0, gecko_slot("Stage"));
  camera.put(0xA090, {0});

  // An image of the stage alone is written from the stage address.
  auto stage = ImageBuilder(0x8000).text(0x100, "DZ").build();
  ASSERT_TRUE(image::keep_serial_area(stage, camera).ok());
  EXPECT_EQ(stage[0x2042], 0x02);
  EXPECT_EQ(stage[0x20C2], 'S');

  // The full image carries the loader too and is written from 0.
  auto full = testing::image_k_two_stage();
  ASSERT_TRUE(image::keep_serial_area(full, camera).ok());
  EXPECT_EQ(full[0xA042], 0x02);
  EXPECT_EQ(full[0xA0C2], 'S');
  EXPECT_EQ(full[0x2042], 0x00);

  // No stage chosen: nothing kept.
  camera.put(0x7041, {0xFF});
  auto untouched = ImageBuilder(0x8000).text(0x100, "DZ").build();
  ASSERT_TRUE(image::keep_serial_area(untouched, camera).ok());
  EXPECT_EQ(untouched, ImageBuilder(0x8000).text(0x100, "DZ").build());
}

TEST_F(KeepSerialArea, GeckoRefusesDamagedSlotsAndShortImages) {
  FakeFlash camera(camera::FamilyCode::kN);
  camera.put(0x2000, {'M', 'O', 'S', 'S'});
  camera.put(0x208E, {1});
  camera.put(0x20C0, {0x80});
  auto image = testing::image_k_single();
  const auto before = image;
  EXPECT_FALSE(image::keep_serial_area(image, camera).ok());
  EXPECT_EQ(image, before);

  camera.put(0x20C0, gecko_slot("ok"));
  auto short_image = ImageBuilder(0x2050).text(0x100, "CY").build();
  EXPECT_FALSE(image::keep_serial_area(short_image, camera).ok());

  camera.failing_registers.insert(0x20D9);
  EXPECT_FALSE(image::keep_serial_area(image, camera).ok());
}

}  // namespace
}  // namespace burnbox::flash
