#pragma once

#include <compare>
#include <cstdint>

namespace burnbox::flash {

// The number that names a flash part: 121 to 179 the built-in table's parts,
// 180 a custom definition, 254 and 255 parallel flash, 120 unknown, and the
// small numbers some downloads still recognise. Images, records and logs
// carry it as one byte (number()); everything between carries this type, so
// a flash type cannot be mistaken for another byte.
class FlashType {
 public:
  constexpr FlashType() = default;
  constexpr explicit FlashType(uint8_t number) : number_(number) {}
  // A literal type number (a table row, a test case) reads as itself; a byte
  // known only at run time must be named FlashType{byte}.
  consteval FlashType(int number) : number_(checked(number)) {}  // NOLINT(google-explicit-constructor)

  constexpr uint8_t number() const { return number_; }

  constexpr bool operator==(const FlashType&) const = default;
  constexpr auto operator<=>(const FlashType&) const = default;

 private:
  static consteval uint8_t checked(int number) {
    if (number < 0 || number > 255) throw "a flash type is one byte";
    return static_cast<uint8_t>(number);
  }

  uint8_t number_ = 0;
};

}  // namespace burnbox::flash
