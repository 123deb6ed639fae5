/*
 * Describes the Tool Config dialog as a compile-time table of controls with their ids, kinds,
 * captions and rectangles. The presenter picks it for a ToolConfigDialog controller, adds that
 * dialog's cell-editing hooks and column widths, and builds the view from both. The order of the
 * rows matters, since the group boxes must precede what they enclose. Positions are relative to
 * the dialog and not to the enclosing box, so moving a group box means moving each control inside
 * it as well.
 */
#include <array>

#include "gui/dialog_layout.h"
#include "toolconfig/tool_config_ids.h"

namespace burnbox::gui {
namespace {

namespace ids = toolconfig::ids;
using enum ControlKind;

// Group boxes come first: the controls inside them are drawn over them.
constexpr auto kControls = std::to_array<ControlLayout>({
    {kNoId, kGroupBox, "General Setting", 7, 4, 160, 98},
    {kNoId, kGroupBox, "Multiple Mode ", 7, 104, 160, 38},
    {ids::kPreviewGroup, kGroupBox, "Preview options", 7, 144, 160, 72},
    {kNoId, kGroupBox, "Device Sets", 172, 4, 361, 132},
    {kNoId, kGroupBox, "Strings options", 172, 138, 361, 78},

    {kNoId, kLabel, "Global BIN:", 12, 17, 46, 10},
    {ids::kGlobalBin, kReadOnlyEdit, "", 59, 15, 83, 12, "Global BIN"},
    {ids::kBrowseBin, kButton, "...", 144, 15, 18, 12, "Choose global BIN"},
    {ids::kDownloadAll, kCheckBox, "DL All Devices", 12, 32, 78, 10},
    {ids::kAutoDownload, kCheckBox, "Auto Download", 95, 32, 71, 10},
    {ids::kEnableExtension, kCheckBox, "Enable Customized Flash", 12, 44, 140, 10},
    {ids::kShowDump, kCheckBox, "Show Dump Button", 12, 56, 85, 10},
    {ids::kShowStrings, kCheckBox, "Show Strings", 98, 56, 68, 10},
    {ids::kShowRework, kCheckBox, "Show Re-work", 12, 68, 78, 10},
    {ids::kShowLedTest, kCheckBox, "Show LED Test", 98, 68, 68, 10},
    {ids::kShowStressTest, kCheckBox, "Show Stress Test", 12, 80, 90, 10},

    {ids::kMultipleMode, kCheckBox, "Multiple Mode", 12, 114, 90, 10},
    {ids::kMaxCameraLabel, kLabel, "Maximum Camera Count :", 12, 127, 92, 10},
    {ids::kMaxCameraCount, kComboBox, "", 106, 125, 40, 13, "Maximum Camera Count"},

    {ids::kPreviewAfterDownload, kCheckBox, "Preview after download", 12, 155, 110, 10},
    {ids::kPreviewTimeLabel, kLabel, "Preivew ", 12, 169, 32, 10},
    {ids::kPreviewTime, kComboBox, "", 45, 167, 34, 13, "Preview time"},
    {ids::kPreviewSecondsLabel, kLabel, "second(s)", 82, 169, 45, 10},
    {ids::kPopupPreview, kCheckBox, "Popup preview window", 12, 183, 110, 10},
    {ids::kWindowSizeLabel, kLabel, "Window Size : ", 12, 199, 52, 10},
    {ids::kPreviewWidth, kEdit, "", 65, 197, 36, 12, "Preview window width"},
    {ids::kSizeByLabel, kLabel, "x", 104, 199, 8, 10},
    {ids::kPreviewHeight, kEdit, "", 114, 197, 36, 12, "Preview window height"},

    {ids::kFindDeviceInSet, kCheckBox, "Find device in lists only", 177, 15, 130, 10},
    {ids::kAdd, kButton, "Add", 400, 13, 50, 13},
    {ids::kDelete, kButton, "Delete", 454, 13, 74, 13},
    {ids::kDeviceList, kEditList, "", 177, 30, 351, 78, "LIST"},
    {kNoId, kLabel, "If you have no idea, please don't edit this list.\tMark * column can NOT be empty.", 177, 111, 351,
     10},
    {kNoId, kLabel, "VID/PID/BCD/NewVID/NewPID are HEX value without \"0x\".", 177, 122, 351, 10},

    {ids::kDownloadStringOnly, kCheckBox, "Download string only (Won't update FW)", 177, 149, 200, 10},
    {ids::kStringRule, kButton, "String Rule", 458, 147, 70, 13},
    {ids::kAutoUpdateManufacturer, kCheckBox, "Auto Update iManufacturer", 177, 165, 118, 10},
    {1088, kLabel, "File :", 298, 165, 22, 10},
    {1077, kReadOnlyEdit, "", 322, 163, 184, 12, "iManufacturer rule file"},
    {1080, kButton, "...", 510, 163, 18, 12, "Choose iManufacturer rule file"},
    {ids::kAutoUpdateProduct, kCheckBox, "Auto Update iProduct", 177, 181, 118, 10},
    {1089, kLabel, "File :", 298, 181, 22, 10},
    {1078, kReadOnlyEdit, "", 322, 179, 184, 12, "iProduct rule file"},
    {1081, kButton, "...", 510, 179, 18, 12, "Choose iProduct rule file"},
    {ids::kAutoUpdateSerialNumber, kCheckBox, "Auto Update iSerialNumber", 177, 197, 118, 10},
    {1090, kLabel, "File :", 298, 197, 22, 10},
    {1079, kReadOnlyEdit, "", 322, 195, 184, 12, "iSerialNumber rule file"},
    {1082, kButton, "...", 510, 195, 18, 12, "Choose iSerialNumber rule file"},

    {ids::kReset, kButton, "Reset", 7, 222, 56, 15},
    {ids::kSave, kButton, "SAVE", 412, 222, 58, 15},
    {ids::kClose, kButton, "Close", 474, 222, 58, 15},
});

// The boxes fill two columns, x 7 to 167 and 172 to 533, and both columns end at y 216. The
// buttons below end at 222 + 15 = 237, which leaves 7 units to the bottom, as 533 does to the
// right edge. The three rule-file rows are 16 units apart, and their numeric ids rise by one per
// row: labels from 1088, edits from 1077, buttons from 1080. Keep that pairing when a row is
// moved, or a button would stand beside another row's file.
constexpr DialogLayout kLayout{"Tool Config", 540, 244, "Arial Unicode MS", 10, kControls};

}  // namespace

// Returns the one shared constant, so calling it again costs nothing and yields the same object.
const DialogLayout& tool_config_layout() { return kLayout; }

}  // namespace burnbox::gui
