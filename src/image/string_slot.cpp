#include "image/string_slot.h"

#include <algorithm>
#include <span>

#include "base/text.h"

namespace burnbox::image {

bool make_string_slot(std::string_view text, int n, ImageLayout& layout, std::string* error) {
  auto refuse = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  // The sign is tested first, since a negative n cast to size_t would become a huge index.
  if (n < 0 || static_cast<size_t>(n) >= layout.strings.size() || n > kSerialString) {
    return refuse(format("the image has no string slot %d", n));
  }
  std::string bad;
  auto latin1 = utf8_to_latin1(text, &bad);
  if (!latin1)
    return refuse("the string \"" + std::string(text) + "\" holds the character \"" + bad +
                  "\", which a string slot cannot store");
  if (latin1->size() > kMaxSlotCharacters) {
    return refuse(format("the string \"%.*s\" has %zu characters; a string slot takes at most %zu",
                         static_cast<int>(text.size()), text.data(), latin1->size(), kMaxSlotCharacters));
  }
  StringSlot& slot = layout.strings[static_cast<size_t>(n)];
  // At most 2 × 30 + 2 = 62, so the cast to one byte loses nothing.
  const auto length = static_cast<uint8_t>(2 * latin1->size() + 2);
  // Read before slot.bytes is replaced below. "AB" then becomes prefix_high, 06, 06, 03, 41, 00,
  // 42, 00.
  const uint8_t prefix_high = slot.bytes.empty() ? 0 : slot.bytes[0];
  std::vector<uint8_t> bytes = {prefix_high, length, length, kStringDescriptorType};
  for (char c : *latin1) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  slot.length = length;
  slot.bytes = std::move(bytes);
  return true;
}

std::string slot_text(const StringSlot& slot) {
  if (slot.bytes.size() < 4) return {};
  auto text = std::span<const uint8_t>(slot.bytes).subspan(4);
  // all_of is also true for an empty range, so a slot with just its four leading bytes gives empty
  // text as well.
  if (std::all_of(text.begin(), text.end(), [](uint8_t b) { return b == 0xFF; })) return {};
  return utf16_to_utf8(utf16_from_le_bytes(text.data(), text.size()));
}

}  // namespace burnbox::image
