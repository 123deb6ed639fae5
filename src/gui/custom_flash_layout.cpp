/*
 * Builds the constant layout of the custom flash dialog at compile time. Hand-placed controls come
 * from one table, and the opcode fields are computed from a list of labels; both are joined into a
 * single array that the layout refers to. Control ids are what ties an entry to the controller, so
 * the order of the labels matters as much as their text.
 */
#include <array>

#include "definitions/custom_flash_dialog.h"
#include "gui/dialog_layout.h"

namespace burnbox::gui {
namespace {

using enum ControlKind;
namespace ids = definitions::custom_flash_ids;

// The opcodes in command table order, in two columns of six.
constexpr std::array<std::string_view, 12> kCommandLabels{"READ : 0x",
                                                          "FAST READ : 0x",
                                                          "RDSR : 0x",
                                                          "WREN : 0x",
                                                          "WRDI : 0x",
                                                          "SECTOR ERASE : 0x",
                                                          "BLOCK ERASE(32K) : 0x",
                                                          "CHIP ERASE : 0x",
                                                          "PAGE PROGRAM : 0x",
                                                          "AAI PROGRAM : 0x",
                                                          "EWSR : 0x",
                                                          "WRSR : 0x"};

// Entries with kNoId are fixed text or frames. The PP32 edit sets the trailing hidden flag, so its
// position at 0, 0 covers nothing on screen.
constexpr auto kFixed = std::to_array<ControlLayout>({
    {kNoId, kGroupBox, "SPI Identification", 7, 22, 228, 48},
    {kNoId, kGroupBox, "SPI Commands", 7, 72, 228, 100},
    {kNoId, kLabel, "SPI Flash Name : ", 7, 8, 62, 10},
    {ids::kNameEdit, kEdit, "", 70, 6, 165, 12, "SPI Flash Name"},
    {kNoId, kLabel, "BYTE 0 : 0x", 12, 35, 42, 10},
    {ids::kFirstIdEdit, kEdit, "", 55, 33, 18, 12, "BYTE 0"},
    {kNoId, kLabel, "BYTE 1 : 0x", 80, 35, 42, 10},
    {ids::kFirstIdEdit + 1, kEdit, "", 123, 33, 18, 12, "BYTE 1"},
    {kNoId, kLabel, "BYTE 2 : 0x", 148, 35, 42, 10},
    {ids::kFirstIdEdit + 2, kEdit, "", 191, 33, 18, 12, "BYTE 2"},
    {ids::kRdidText, kLabel, "RDID : ?, ?, ?", 12, 53, 140, 10, "RDID"},
    {ids::kDetectButton, kButton, "Detect", 170, 51, 54, 14},
    {ids::kPp32Edit, kEdit, "", 0, 0, 18, 12, "PP32", true},
    {ids::kPage32Check, kCheckBox, "PAGE PROGRAM size 32 Bytes ?", 7, 176, 160, 10},
    {ids::kDefinitionList, kListBox, "", 242, 6, 152, 124, "Saved flash definitions"},
    {ids::kLoadButton, kButton, "Load", 242, 134, 48, 14},
    {ids::kSaveButton, kButton, "Save", 294, 134, 48, 14},
    {ids::kDeleteButton, kButton, "Delete", 346, 134, 48, 14},
    {kNoId, kLabel,
     "RDSR : Read Status Register\nWREN : Write Enable\nWRDI : Write Disable\nEWSR : Enable Write Status "
     "Register\nWRSR : Write Status Register\n* If command not found, please set FF",
     242, 152, 156, 58},
});

constexpr auto kControls = [] {
  // Each opcode adds a label and an edit, hence twice the label count on top of the fixed entries.
  std::array<ControlLayout, kFixed.size() + 2 * kCommandLabels.size()> all{};
  size_t at = 0;
  for (const ControlLayout& control : kFixed) all[at++] = control;
  for (int i = 0; i < static_cast<int>(kCommandLabels.size()); ++i) {
    // The right column's labels are the longer ones ("BLOCK ERASE(32K)").
    const bool left = i < 6;
    const int x = left ? 12 : 120;
    const int label_width = left ? 86 : 94;
    // Rows are 14 units apart and restart at the top for the second column. Index 6 gets x 120, y
    // 84 and its edit starts at 120 + 94 + 2 = 216, ending at 234, just inside the group box's
    // right edge at 235.
    const int y = 84 + (i % 6) * 14;
    const std::string_view label = kCommandLabels[static_cast<size_t>(i)];
    all[at++] = {kNoId, kLabel, label, x, y + 2, label_width, 10};
    // The edit's id follows the label's index, so reordering the labels would attach them to other
    // opcodes. The label is repeated as the purpose because the edit has no caption.
    all[at++] = {ids::kFirstCommandEdit + i, kEdit, "", x + label_width + 2, y, 18, 12, label};
  }
  return all;
}();

constexpr DialogLayout kLayout{"Custom SPI Flash", 402, 214, "DejaVu Sans", 10, kControls};

}  // namespace

const DialogLayout& custom_flash_layout() { return kLayout; }

}  // namespace burnbox::gui
