#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace burnbox {

// A GUID in its 16-byte wire layout (Data1..Data3 little-endian, as USB
// extension-unit descriptors and the Windows structures carry it).
struct Guid {
  std::array<uint8_t, 16> bytes{};

  // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional).
  static std::optional<Guid> parse(std::string_view text);
  // Same as parse(), for constants known to be well formed.
  static Guid from_string(std::string_view text);
  std::string to_string() const;  // upper case, with braces

  friend bool operator==(const Guid&, const Guid&) = default;
};

}  // namespace burnbox
