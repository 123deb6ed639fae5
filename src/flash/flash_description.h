#pragma once

#include <cstdint>
#include <string>

#include "flash/flash_type.h"

namespace burnbox::flash {

class XuLink;
struct EngineState;

// The settings that change which flash type a camera is given and how it is
// shown: [SETTING] SFType, EnableExtension and isMCM.
struct FlashShowSettings {
  uint8_t sf_type = 0;
  bool enable_extension = false;
  bool is_mcm = false;
};

struct FlashDescription {
  FlashType type{};
  std::string shown_name;
};

// The flash type of a camera (forced by SFType, else detected) and the name
// the window shows for it.
FlashDescription describe_flash(XuLink& link, EngineState& state, const FlashShowSettings& settings);

}  // namespace burnbox::flash
