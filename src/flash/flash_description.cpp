#include "flash/flash_description.h"

#include "flash/engine_state.h"
#include "flash/flash_detection.h"
#include "flash/sf_type_override.h"
#include "flash/shown_flash_name.h"
#include "flash/xu_link.h"

namespace burnbox::flash {

FlashDescription describe_flash(XuLink& link, EngineState& state, const FlashShowSettings& settings) {
  FlashDescription description;
  std::optional<FlashType> forced = forced_flash_type(settings.sf_type);
  description.type = forced ? *forced : detect_flash_type(link, state);
  ShownNameContext context{.custom_name = custom_flash_name(state),
                           .enable_extension = settings.enable_extension,
                           .is_mcm = settings.is_mcm,
                           .family = link.family()};
  description.shown_name = shown_flash_name(description.type, context);
  return description;
}

}  // namespace burnbox::flash
