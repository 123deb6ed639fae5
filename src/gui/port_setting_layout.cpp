/*
 * Describes the port setting dialog as a constant table of a message line, a custom list and two
 * buttons. The layout spans that static table, so the returned reference stays valid throughout
 * the run.
 */
#include <array>

#include "gui/dialog_layout.h"
#include "multi/port_setting_dialog.h"

namespace burnbox::gui {
namespace {

namespace ids = multi::identify_hub_ids;
using enum ControlKind;

constexpr auto kControls = std::to_array<ControlLayout>({
    {ids::kMessage, kReadOnlyEdit, "", 7, 7, 329, 14, "Message"},
    {ids::kPortList, kCustom, "", 7, 22, 329, 202, "Remembered ports"},
    {ui::IDOK, kButton, "OK", 7, 231, 50, 16},
    {ids::kClear, kButton, "Celar", 63, 231, 50, 16},
});

constexpr DialogLayout kLayout{"Port Setting", 343, 254, "Calibri", 9, kControls};

}  // namespace

const DialogLayout& port_setting_layout() { return kLayout; }

}  // namespace burnbox::gui
