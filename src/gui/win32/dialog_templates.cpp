#include "gui/win32/dialog_templates.h"

#include <array>

#include "multi/multi_window_ids.h"
#include "multi/port_setting_dialog.h"

namespace burnbox::gui::win32 {
namespace {

constexpr auto kTemplates = std::to_array<DialogTemplate>({
    {kSingleWindowDialog, single_window_layout},
    {kPortSettingDialog, port_setting_layout},
    {kMultiWindowDialog, multi_window_layout},
    {kToolConfigDialog, tool_config_layout},
    {kStringRuleDialog, string_rule_layout},
    {kCustomFlashDialog, custom_flash_layout},
});

}  // namespace

std::span<const DialogTemplate> dialog_templates() { return kTemplates; }

const DialogLayout* dialog_layout(int resource_id) {
  for (const DialogTemplate& dialog : kTemplates) {
    if (dialog.resource_id == resource_id) return &dialog.layout();
  }
  return nullptr;
}

bool is_port_list(int resource_id, int control_id) {
  return (resource_id == kMultiWindowDialog && control_id == multi::ids::kPortList) ||
         (resource_id == kPortSettingDialog && control_id == multi::identify_hub_ids::kPortList);
}

}  // namespace burnbox::gui::win32
