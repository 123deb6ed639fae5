#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "flash/flash_id.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

constexpr FlashType kFlashTypeUnknown{120};  // 'x'
constexpr FlashType kFirstBuiltinFlashType{121};
constexpr FlashType kLastBuiltinFlashType{179};
constexpr FlashType kFlashTypeCustom{180};
constexpr FlashType kFlashTypeParallel16{254};
constexpr FlashType kFlashTypeParallel8{255};

// Size of a type that the table does not size and no custom definition
// describes.
constexpr uint32_t kDefaultFlashSize = 128 * 1024;

// One ID answer that selects a type: the opcode and the three bytes.
struct IdAnswer {
  uint8_t opcode = 0;
  FlashId id{};
};

struct FlashTypeRow {
  FlashType type;
  const char* name;  // nullptr: the type has no name of its own
  uint32_t size;
  uint8_t command_class;
  std::span<const IdAnswer> answers;
};

// Every built-in type, 121 to 179, in type order.
std::span<const FlashTypeRow> flash_type_rows();
const FlashTypeRow* find_flash_type_row(FlashType type);

// The type whose row lists `id` as the answer to `opcode`.
std::optional<FlashType> flash_type_for_answer(uint8_t opcode, const FlashId& id);

// The name column; nullptr for types without a name.
const char* flash_type_name(FlashType type);

}  // namespace burnbox::flash
