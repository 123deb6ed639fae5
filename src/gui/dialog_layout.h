#pragma once

#include <span>
#include <string_view>

// Where a window's controls sit and what they are, as its dialog resource
// describes them: one entry per control, placed in dialog units (a quarter of
// the font's average character width, an eighth of its height), so that a
// larger font gives a larger window with the same proportions.
namespace burnbox::gui {

enum class ControlKind {
  kButton,
  kCheckBox,
  kRadio,
  kEdit,
  kReadOnlyEdit,
  kLog,            // multi-line, read-only, always at its last line
  kMultiLineText,  // multi-line, read-only, shown from its first line
  kLabel,
  kBigLabel,  // a label that is read from a distance (flash name, ids)
  kGroupBox,
  kFrame,  // a group box whose title is the check box drawn over its edge
  kListBox,
  kComboBox,
  kEditList,  // report view whose cells are edited in place
  kProgress,
  kStatusPicture,
  kPreviewFrame,
  kCustom,  // a widget of the window's own (ViewHooks::custom)
};

// A control without an id (kNoId) is a fixed label of the resource: the
// controller never addresses it.
inline constexpr int kNoId = -1;

struct ControlLayout {
  int id;
  ControlKind kind;
  std::string_view caption;  // the resource's text, shown until the controller sets one
  int x, y, width, height;   // dialog units
  // What a screen reader calls a control that shows no caption of its own.
  std::string_view purpose = {};
  bool hidden = false;
  bool disabled = false;
};

struct DialogLayout {
  std::string_view caption;
  int width, height;  // dialog units
  std::string_view font_family;
  int font_points;
  std::span<const ControlLayout> controls;
};

// The windows of the product.
const DialogLayout& single_window_layout();
const DialogLayout& tool_config_layout();
const DialogLayout& string_rule_layout();
const DialogLayout& custom_flash_layout();
const DialogLayout& multi_window_layout();
const DialogLayout& port_setting_layout();

}  // namespace burnbox::gui
