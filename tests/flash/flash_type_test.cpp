#include "flash/flash_type.h"

#include <cstdint>
#include <type_traits>

#include "flash/flash_type_table.h"

namespace burnbox::flash {
namespace {

// A flash type never becomes a byte again (a register value, an image byte,
// a percentage) without number(); the table's constants order as their numbers.
static_assert(!std::is_convertible_v<FlashType, uint8_t> && !std::is_convertible_v<FlashType, int>);
static_assert(FlashType{uint8_t{137}} == FlashType{137});
static_assert(kFirstBuiltinFlashType < kFlashTypeCustom && kFlashTypeCustom.number() == 180);

}  // namespace
}  // namespace burnbox::flash
