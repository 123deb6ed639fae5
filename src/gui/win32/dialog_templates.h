#pragma once

#include <span>

#include "gui/dialog_layout.h"

// The windows of the Win32 front end: each one's dialog resource number and
// the control table it is made from (the one the Qt front end lays out).
namespace burnbox::gui::win32 {

// The program's icon resource (burnbox.rc).
inline constexpr int kProgramIcon = 1;

inline constexpr int kSingleWindowDialog = 102;
inline constexpr int kPortSettingDialog = 104;
inline constexpr int kMultiWindowDialog = 105;
inline constexpr int kToolConfigDialog = 106;
inline constexpr int kStringRuleDialog = 146;
inline constexpr int kCustomFlashDialog = 155;

struct DialogTemplate {
  int resource_id;
  const DialogLayout& (*layout)();
};

std::span<const DialogTemplate> dialog_templates();
// The layout of dialog resource `resource_id`; null when there is none.
const DialogLayout* dialog_layout(int resource_id);

// The port rows of the multi-camera window and of Port Setting: report list
// views in this front end.
bool is_port_list(int resource_id, int control_id);

}  // namespace burnbox::gui::win32
