#include "download/verify.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "camera/family_facts.h"
#include "flash/parallel_read.h"
#include "flash/read_range.h"
#include "flash/xu_link.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"

namespace burnbox::download {
namespace {

constexpr uint32_t kCompared = 0x10000;
constexpr uint32_t kSectorSize = 4096;

}  // namespace

std::vector<FlashArea> camera_own_areas(camera::FamilyCode family, const std::function<uint32_t()>& serial_area,
                                        uint32_t length) {
  const camera::FamilyFacts& facts = camera::facts_of(family);
  switch (facts.own_areas) {
    case camera::CameraOwnAreas::kFixed:
      return {{facts.fixed_own_areas[0].begin, facts.fixed_own_areas[0].end},
              {facts.fixed_own_areas[1].begin, facts.fixed_own_areas[1].end}};
    case camera::CameraOwnAreas::kNone:
      return {};
    case camera::CameraOwnAreas::kCodeByteAndSerialArea:
      break;
  }
  const uint32_t area = serial_area();
  return {{2, 3}, {area, std::max(area, length)}};
}

int last_difference(std::span<const uint8_t> flash, std::span<const uint8_t> image, uint32_t length,
                    const std::vector<FlashArea>& ignored) {
  auto is_ignored = [&](uint32_t at) {
    return std::any_of(ignored.begin(), ignored.end(),
                       [at](const FlashArea& area) { return at >= area.from && at < area.to; });
  };
  // The counter is signed so that it can step below 0 and end the loop; a length of 0 gives -1 at
  // once.
  for (int at = static_cast<int>(length) - 1; at >= 0; --at) {
    const auto offset = static_cast<uint32_t>(at);
    if (flash[offset] != image[offset] && !is_ignored(offset)) return at;
  }
  return -1;
}

Result compare_with_flash(flash::XuLink& link, std::span<const uint8_t> image, std::span<uint8_t> work, uint32_t length,
                          flash::FlashType flash_type, camera::FamilyCode family) {
  if (work.size() < kCompared) {
    return Result(kFail,
                  format("the work buffer of %zu bytes is smaller than the %u compared", work.size(), kCompared));
  }
  if (camera::has_parallel_flash(family)) {
    if (!flash::read_parallel(link, work, kCompared)) return Result(kFail, "reading the parallel flash failed");
  } else if (const Result read = flash::read_range(link, work, flash_type, 0, kCompared); !read.ok()) {
    return read.prefixed("reading the flash");
  }
  length = std::min({length, kCompared, static_cast<uint32_t>(image.size())});
  // The check after a burn starts the serial area one sector early.
  auto serial_area = [&] {
    image::CameraFlashReader reader(link, flash_type);
    const uint32_t area = image::serial_area_address(reader);
    return area != image::kNoSerialArea ? area - kSectorSize : area;
  };
  const int last = last_difference(work, image, length, camera_own_areas(family, serial_area, length));
  if (last == -1) return kOk;
  return Result(kFail, format("the flash differs from the image, last at 0x%X", static_cast<unsigned>(last)));
}

}  // namespace burnbox::download
