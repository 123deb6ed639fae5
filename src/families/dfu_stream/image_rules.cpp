#include "families/dfu_stream/image_rules.h"

#include "families/dfu_stream/facts.h"

namespace burnbox::families::dfu_stream {
namespace {

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kH, .opening = std::array<uint8_t, 2>{0x89, 0x16}}};

}  // namespace

const FamilyImageRules& image_rules() {
  static const FamilyImageRules kRules{.family = facts().family, .own_images = kOwnImages};
  return kRules;
}

}  // namespace burnbox::families::dfu_stream
