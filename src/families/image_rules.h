#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "camera/family_code.h"
#include "image/flash_reader.h"
#include "image/fw_image.h"

// The families' own image rules, which the image layer asks instead of
// testing family codes. A family without a row follows the common rules.
namespace burnbox::families {

// An image kind that fits this family's cameras alone: its code, and where
// the code alone does not tell, the two bytes the image opens with.
struct OwnImage {
  image::ImageCode code;
  std::optional<std::array<uint8_t, 2>> opening = std::nullopt;
};

// One family's image rules, each nullptr where the family follows the
// common one: carrying the camera's calibration into the image, keeping its
// serial-number area on rework, reading its type number.
struct FamilyImageRules {
  camera::FamilyCode family = camera::FamilyCode::kUndecided;
  image::ImageResult (*carry_calibration)(std::vector<uint8_t>& image, image::FlashReader& camera) = nullptr;
  image::ImageResult (*keep_serial_area)(std::vector<uint8_t>& image, image::FlashReader& camera) = nullptr;
  Status (*read_type_number)(image::FlashReader& camera, std::string& text) = nullptr;
  std::span<const OwnImage> own_images = {};
};

// Every family's rules that has any, in the registry's order.
std::span<const FamilyImageRules* const> all_image_rules();

// The rules of `family`; for a family without rules of its own, none.
const FamilyImageRules& image_rules_for(camera::FamilyCode family);

}  // namespace burnbox::families
