#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "camera/family_code.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

// Texts of the window's flash type field.
inline constexpr const char* kIspAutoDetectText = "ISP Auto Detect";  // while the custom name is looked up
inline constexpr const char* kUnknownFlashText = "*Unknown Flash !!!";
inline constexpr const char* kParallelFlashText = "Parallel flash";

struct ShownNameContext {
  // The name of the custom definition matching the camera's flash ID, when
  // one matches with a usable ID.
  std::optional<std::string> custom_name;
  bool enable_extension = false;  // [SETTING] EnableExtension
  bool is_mcm = false;            // [SETTING] isMCM
  camera::FamilyCode family = camera::FamilyCode::kUndecided;
};

// The text the window shows for a flash type: the table's name; for type 180
// the custom name as "*%s" (or the unknown text); for a type without a name
// the custom name when custom definitions are enabled, else "Parallel flash"
// on family 'm' or with isMCM, else the unknown text.
std::string shown_flash_name(FlashType flash_type, const ShownNameContext& context);

}  // namespace burnbox::flash
