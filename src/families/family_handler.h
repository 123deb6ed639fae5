#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "camera/family_facts.h"
#include "image/flash_reader.h"
#include "image/fw_image.h"
#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families {

// An image kind that fits this family's cameras alone: its code, and where
// the code alone does not tell, the two bytes the image opens with.
struct OwnImage {
  image::ImageCode code;
  std::optional<std::array<uint8_t, 2>> opening = std::nullopt;
};

// Everything about one chip family that code outside its folder asks: its
// facts row and its own steps. A family is added as a folder holding one of
// these and a line in the registry.
struct FamilyHandler {
  // The family's name, that of its folder.
  std::string_view name;
  const camera::FamilyFacts& facts;
  // The single-camera job's download, after the job has prepared the image
  // and set the flash type.
  single::StepOutcome (*download_in_job)(single::FamilyStepJob& job);
  // The family's own image rules, each nullptr where the family follows the
  // common one: carrying the camera's calibration into the image, keeping
  // its serial-number area on rework, reading its type number.
  image::ImageResult (*carry_calibration)(std::vector<uint8_t>& image, image::FlashReader& camera) = nullptr;
  image::ImageResult (*keep_serial_area)(std::vector<uint8_t>& image, image::FlashReader& camera) = nullptr;
  Status (*read_type_number)(image::FlashReader& camera, std::string& text) = nullptr;
  std::span<const OwnImage> own_images = {};
};

}  // namespace burnbox::families
