#include <array>

#include "gui/dialog_layout.h"
#include "rules/string_rule_dialog.h"

namespace burnbox::gui {
namespace {

using enum ControlKind;
namespace ids = rules::string_rule_ids;

// One group of controls per string kind, from its top edge `y`.
constexpr std::array<ControlLayout, 12> group(const rules::StringRuleGroupIds& g, std::string_view name,
                                              std::string_view marker, std::string_view string,
                                              std::string_view preview, int y) {
  return {{
      {g.group_box, kFrame, "", 7, y + 5, 300, 63, name},
      {g.burn_check, kCheckBox, name, 12, y, 110, 10},
      {kNoId, kLabel, "Marker : ", 12, y + 16, 34, 10},
      {g.marker, kEdit, "", 48, y + 14, 124, 12, marker},
      {kNoId, kLabel, "String : ", 12, y + 31, 34, 10},
      {g.string, kEdit, "", 48, y + 29, 124, 12, string},
      {kNoId, kLabel, "Rule Type :", 12, y + 47, 40, 10},
      {g.hex, kRadio, "Hex", 54, y + 47, 30, 10},
      {g.decimal, kRadio, "Decimal", 86, y + 47, 42, 10},
      {g.auto_plus, kCheckBox, "Auto+1", 132, y + 47, 40, 10},
      {kNoId, kLabel, "Preview : ", 178, y + 12, 40, 10},
      {g.preview, kMultiLineText, "", 220, y + 10, 82, 55, preview},
  }};
}

// The groups start 72 units apart, at 5, 77 and 149. The first frame ends at 5 + 68 = 73, four
// units before the next check box.
constexpr auto kManufacturer = group(rules::kStringRuleGroups[0], "iManufacturer String", "iManufacturer marker",
                                     "iManufacturer string", "Next iManufacturer strings", 5);
constexpr auto kProduct = group(rules::kStringRuleGroups[1], "iProduct String", "iProduct marker", "iProduct string",
                                "Next iProduct strings", 77);
constexpr auto kSerial = group(rules::kStringRuleGroups[2], "iSerialNumber String", "iSerialNumber marker",
                               "iSerialNumber string", "Next iSerialNumber strings", 149);

constexpr auto kOthers = std::to_array<ControlLayout>({
    {kNoId, kGroupBox, "Increase Rule ?", 314, 5, 166, 64},
    {kNoId, kLabel, "Increase Rule 1 (HEX): 0 ~ F\n     09 -> 0A -> ... -> 0F -> 10", 319, 17, 158, 22},
    {kNoId, kLabel, "Increase Rule 2 (Dec): 0 ~ 9\n     09 -> 10 -> 11 -> ...", 319, 42, 158, 22},
    {kNoId, kGroupBox, "Example ", 314, 77, 166, 64},
    {kNoId, kLabel, "Marker : CKF3A****-AF\n String : CKF3A0005-AF", 319, 89, 158, 22},
    {kNoId, kLabel, "Marker : MyString********\n String : MyString01100000\n", 319, 113, 158, 26},
    {ids::kSwap, kCheckBox, "Swap iManufacturer and iSerialNumber", 314, 150, 166, 10, {}, true},
    {ids::kOk, kButton, "OK", 330, 199, 70, 16, {}, false, true},
    {ids::kCancel, kButton, "Cancel", 406, 199, 70, 16},
});

// The size follows from the parts, here 3 * 12 + 9 = 45, so a row added to kOthers needs no
// change. As this runs at compile time, writing past the end would not compile.
constexpr auto kControls = [] {
  std::array<ControlLayout, kManufacturer.size() * 3 + kOthers.size()> all{};
  size_t at = 0;
  for (const auto* part : {&kManufacturer, &kProduct, &kSerial}) {
    for (const ControlLayout& control : *part) all[at++] = control;
  }
  for (const ControlLayout& control : kOthers) all[at++] = control;
  return all;
}();

// The last group's frame ends at 149 + 68 = 217 and the right column at 314 + 166 = 480, both
// inside 486 by 222.
constexpr DialogLayout kLayout{"String Rule", 486, 222, "DejaVu Sans", 10, kControls};

}  // namespace

const DialogLayout& string_rule_layout() { return kLayout; }

}  // namespace burnbox::gui
