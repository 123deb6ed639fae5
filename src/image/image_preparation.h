#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "camera/family_code.h"
#include "image/fw_image.h"
#include "image/identity_block.h"
#include "image/image_analysis.h"
#include "image/image_layout.h"

// Giving one camera's image its new strings and ids before a job writes it.
namespace burnbox::image {

// Where the new strings come from. Each string is asked for just before it
// goes into its slot, and told once it is there, so that a refusal stops
// the preparation before the strings after it are taken.
class StringValueSource {
 public:
  virtual ~StringValueSource() = default;
  // The value for string `slot` (kManufacturerString, ...); nothing stops
  // the preparation, the source having said why.
  virtual std::optional<std::string> take(int slot) = 0;
  // The value is in its slot; false stops the preparation, the source having
  // said why.
  virtual bool placed(int slot, const std::string& value) = 0;
};

// How the family 'l' identity block of an image of code 'f' is filled.
struct IdentityBlockForm {
  uint8_t fill = 0x00;
  bool swap = false;
};

struct ImagePreparationRequest {
  std::span<const uint8_t> image{};
  // The analysis of `image`, with the string location it was read with.
  const ImageAnalysis* analysis = nullptr;
  // The strings to rewrite, in the order their values are taken.
  std::vector<int> string_slots{};
  StringValueSource* values = nullptr;

  camera::FamilyCode family = camera::FamilyCode::kUndecided;
  // The camera's own ids, and the first 64 KiB of its flash where it was
  // read: a family 'l' camera with its strings in their own block keeps the
  // ids its flash holds (its identity's when those are blank).
  UsbIds camera_ids{};
  std::span<const uint8_t> camera_flash_head{};
  // The matched device set's new ids; 0 keeps the id.
  UsbIds new_ids{};
  // The new ids are written into the image's id fields as well.
  bool new_ids_into_image = false;
  // Built for an image of code 'f' when given.
  std::optional<IdentityBlockForm> identity_block{};
  // SwapIMIS: the manufacturer and serial-number strings exchange places.
  bool swap = false;
  // The string area is rebuilt also when no string is rewritten.
  bool rebuild_without_strings = true;
  // The camera takes the image with its string area as it is (family 'n'):
  // the rebuild is still made, to refuse strings that do not fit.
  bool keep_string_area = false;
};

struct ImagePreparation {
  // Failed: the message says why (a string value's refusal is said by its
  // source).
  ImageResult result;
  std::vector<uint8_t> image;
  // The analysis's layout with the strings placed (on a failure, those
  // placed before it).
  ImageLayout layout;
  // The ids the camera gets, once its strings are in place.
  std::optional<UsbIds> ids;
  // The family 'l' identity block; empty when none was built.
  std::vector<uint8_t> identity_block;
};

ImagePreparation prepare_image(const ImagePreparationRequest& request);

}  // namespace burnbox::image
