/*
 * Picks the shown text through early returns, where a type named in the table wins over the custom
 * definition and the parallel text.
 */
#include "flash/shown_flash_name.h"

#include "camera/family_facts.h"
#include "flash/flash_type_table.h"

namespace burnbox::flash {

std::string shown_flash_name(FlashType flash_type, const ShownNameContext& context) {
  if (const char* name = flash_type_name(flash_type)) return name;
  std::optional<std::string> custom;
  if (context.custom_name) custom = "*" + *context.custom_name;
  // Returns even without a custom name, so neither enable_extension nor the family matters.
  if (flash_type == kFlashTypeCustom) return custom.value_or(kUnknownFlashText);
  if (context.enable_extension && custom) return *custom;
  if (camera::facts_of(context.family).parallel_flash_by_loader_image || context.is_mcm) return kParallelFlashText;
  return kUnknownFlashText;
}

}  // namespace burnbox::flash
