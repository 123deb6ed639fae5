#include "single/stress_test.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/text.h"

namespace burnbox::single {
namespace {

constexpr int kLogClearCycles = 50;

std::optional<int> parse_count(const std::string& text) {
  const std::string trimmed = trim(text);
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(trimmed.c_str(), &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

void mask(std::vector<uint8_t>& a, std::vector<uint8_t>& b, size_t from, size_t to) {
  for (size_t i = from; i < to && i < a.size() && i < b.size(); ++i) a[i] = b[i] = 0;
}

}  // namespace

bool StressTest::start(const std::string& times_text, int row) {
  std::optional<int> times = parse_count(times_text);
  if (!times) return false;
  times_ = *times;
  row_ = row;
  cancelled_ = false;
  return true;
}

void StressTest::reset() {
  downloads_ = 0;
  compared_ = 0;
}

bool StressTest::log_clear_due() const { return downloads_ % kLogClearCycles == 0; }

int last_flash_difference(std::vector<uint8_t> flash, const std::vector<uint8_t>& image, camera::FamilyCode family,
                          size_t serial_area, std::string& text) {
  std::vector<uint8_t> expected = image;
  expected.resize(std::max(expected.size(), flash.size()), 0);
  flash.resize(expected.size(), 0);
  const size_t size = image.size();
  switch (family) {
    case 'h':
      mask(flash, expected, 0x4000, 0x5000);
      mask(flash, expected, 0x501F, 0x5020);
      break;
    case 'i':
      mask(flash, expected, 0x5000, 0x6000);
      mask(flash, expected, 0x6010, 0x6011);
      break;
    case 'l':
      break;
    default:
      mask(flash, expected, 2, 3);
      mask(flash, expected, serial_area, size);
      break;
  }
  int result = -1;
  for (size_t i = 0; i < size; ++i) {
    if (flash[i] != expected[i]) {
      text = format(" FAIL: 0x%.4zX not match! 0x%X != 0x%X (SRC)", i, flash[i], expected[i]);
      result = static_cast<int>(i);
    }
  }
  return result;
}

}  // namespace burnbox::single
