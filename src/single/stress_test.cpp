#include "single/stress_test.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/text.h"
#include "download/verify.h"

namespace burnbox::single {
namespace {

constexpr int kLogClearCycles = 50;

std::optional<int> parse_count(const std::string& text) {
  const std::string trimmed = trim(text);
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(trimmed.c_str(), &end, 10);
  // Text left behind the number refuses the whole input, so "12x" gives nothing; the range is
  // checked before the narrowing to int.
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

bool StressTest::start(const std::string& times_text, int row, HubPort camera) {
  std::optional<int> times = parse_count(times_text);
  if (!times) return false;
  times_ = *times;
  row_ = row;
  camera_ = std::move(camera);
  camera_missing_ = false;
  cancelled_ = false;
  compare_failures_ = 0;
  return true;
}

void StressTest::reset() {
  downloads_ = 0;
  compared_ = 0;
}

std::string StressTest::progress_text() const {
  std::string text = format("%d / ", downloads_);
  if (compare_failures_ > 0) text += format("(%d FAIL)", compare_failures_);
  return text;
}

bool StressTest::log_clear_due() const { return downloads_ % kLogClearCycles == 0; }

int last_flash_difference(std::vector<uint8_t> flash, const std::vector<uint8_t>& image, camera::FamilyCode family,
                          const std::function<uint32_t()>& serial_area, std::string& text) {
  const auto length = static_cast<uint32_t>(image.size());
  flash.resize(std::max(flash.size(), image.size()), 0);
  const std::vector<download::FlashArea> own = download::camera_own_areas(family, serial_area, length);
  const int last = download::last_difference(flash, image, length, own);
  if (last >= 0) {
    const auto at = static_cast<size_t>(last);
    text = format(" FAIL: 0x%.4zX not match! 0x%X != 0x%X (SRC)", at, flash[at], image[at]);
  }
  return last;
}

}  // namespace burnbox::single
