#pragma once

#include <string>
#include <string_view>

#include "image/image_layout.h"

namespace burnbox::image {

// The longest text a string slot takes.
constexpr size_t kMaxSlotCharacters = 30;
constexpr uint8_t kStringDescriptorType = 3;

// Stores `text` (UTF-8) as string `n` (0 to 2) of the layout: the characters
// as ISO-8859-1 bytes widened to UTF-16 units, descriptor length
// 2 × characters + 2, type 3, and the low byte of the slot's length prefix set
// to that length (its high byte stays as the image had it). Refuses text over
// 30 characters, a character outside ISO-8859-1 and a layout without slot
// `n`, leaving the slot as it was; `error` then says why.
bool make_string_slot(std::string_view text, int n, ImageLayout& layout, std::string* error = nullptr);

// The text a string slot holds, as UTF-8. A slot of 0xFF bytes (erased flash)
// reads as empty.
std::string slot_text(const StringSlot& slot);

}  // namespace burnbox::image
