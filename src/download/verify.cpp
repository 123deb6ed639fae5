#include "download/verify.h"

#include <algorithm>
#include <vector>

#include "flash/parallel_read.h"
#include "flash/read_range.h"
#include "flash/xu_link.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"

namespace burnbox::flash {
namespace {

constexpr uint32_t kCompared = 0x10000;
constexpr uint32_t kSectorSize = 4096;

struct Mask {
  uint32_t from;
  uint32_t to;  // excluded
};

// The areas a family's cameras keep their own values in.
std::vector<Mask> masks_for(XuLink& link, uint8_t flash_type, camera::FamilyCode family, uint32_t length) {
  switch (family) {
    case camera::FamilyCode::kH:
      return {{0x4000, 0x5000}, {0x501F, 0x5020}};
    case camera::FamilyCode::kI:
      return {{0x5000, 0x6000}, {0x6010, 0x6011}};
    case camera::FamilyCode::kL:
      return {};
    default: {
      CameraFlashReader reader(link, flash_type);
      uint32_t area = serial_area_address(reader);
      if (area != kNoSerialArea) area -= kSectorSize;
      return {{2, 3}, {area, std::max(area, length)}};
    }
  }
}

}  // namespace

int compare_with_flash(XuLink& link, std::span<const uint8_t> image, std::span<uint8_t> work, uint32_t length,
                       uint8_t flash_type, camera::FamilyCode family) {
  if (work.size() < kCompared) return 0;
  const bool read = family == camera::FamilyCode::kL ? read_parallel(link, work, kCompared)
                                                     : read_range(link, work, flash_type, 0, kCompared) == 1;
  if (!read) return 0;
  length = std::min({length, kCompared, static_cast<uint32_t>(image.size())});
  std::vector<uint8_t> expected(image.begin(), image.begin() + length);
  for (const Mask& mask : masks_for(link, flash_type, family, length)) {
    for (uint32_t at = mask.from; at < mask.to && at < length; ++at) {
      expected[at] = 0;
      work[at] = 0;
    }
  }
  for (int at = static_cast<int>(length) - 1; at >= 0; --at) {
    if (expected[at] != work[at]) return at;
  }
  return -1;
}

}  // namespace burnbox::flash
