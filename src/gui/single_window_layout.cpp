/*
 * Describes the single-camera window as a compile-time table, one row per control with its id,
 * kind, caption, position and size. The code only holds data: the presenter picks this layout for
 * a SingleWindow controller and hands it to the view it builds. Rows with kNoId are fixed
 * captions, while the others take their ids from single::ids. Some rectangles overlap on purpose
 * of space, such as the log and the preview frame, so a change to one area has to consider which
 * controls can be visible there together.
 */
#include <array>

#include "gui/dialog_layout.h"
#include "single/dialog_ids.h"

namespace burnbox::gui {
namespace {

namespace ids = single::ids;
using enum ControlKind;

// The camera and its image on the left, what the operator acts on and
// watches (status, progress, the big button) on the right, the log below.
constexpr auto kControls = std::to_array<ControlLayout>({
    {ids::kCameraList, kListBox, "", 7, 7, 210, 44, "Cameras"},
    {kNoId, kLabel, "Image:", 7, 57, 28, 10},
    {ids::kImagePath, kEdit, "", 36, 55, 161, 13, "Image file"},
    {ids::kChooseImage, kButton, "...", 199, 55, 18, 13, "Choose image file"},
    {ids::kFlashTypeLabel, kLabel, "Flash type:", 7, 74, 42, 10},
    {ids::kFlashName, kReadOnlyEdit, "", 50, 72, 167, 14, "Flash name"},
    {ids::kFlashId, kLabel, "", 50, 88, 167, 10, "Flash ID"},
    {kNoId, kLabel, "VID", 60, 101, 45, 10},
    {kNoId, kLabel, "PID", 110, 101, 45, 10},
    {kNoId, kLabel, "BCD", 160, 101, 45, 10},
    {kNoId, kLabel, "Camera", 7, 113, 50, 12},
    {ids::kDevVid, kBigLabel, " ____ ", 60, 112, 45, 12, "Camera vendor id"},
    {ids::kDevPid, kBigLabel, " ____ ", 110, 112, 45, 12, "Camera product id"},
    {ids::kDevBcd, kBigLabel, " ____ ", 160, 112, 45, 12, "Camera bcdDevice"},
    {kNoId, kLabel, "Image", 7, 127, 50, 12},
    {ids::kFileVid, kBigLabel, " ____", 60, 126, 45, 12, "Image vendor id"},
    {ids::kFilePid, kBigLabel, " ____", 110, 126, 45, 12, "Image product id"},
    {ids::kFileBcd, kBigLabel, " ____", 160, 126, 45, 12, "Image bcdDevice"},
    {ids::kStringsCurLabel, kLabel, "Strings Cur", 70, 144, 70, 10, {}, true},
    {ids::kNewLabel, kLabel, ">> New", 142, 144, 75, 10, {}, true},
    {ids::kManufacturerLabel, kLabel, "iManufacturer :", 7, 156, 62, 10, {}, true},
    {ids::kCurManufacturer, kLabel, "", 70, 156, 70, 10, "Current iManufacturer", true},
    {ids::kNewManufacturer, kLabel, "", 142, 156, 75, 10, "New iManufacturer", true},
    {ids::kProductLabel, kLabel, "iProduct :", 7, 168, 62, 10, {}, true},
    {ids::kCurProduct, kLabel, "", 70, 168, 70, 10, "Current iProduct", true},
    {ids::kNewProduct, kLabel, "", 142, 168, 75, 10, "New iProduct", true},
    {ids::kSerialLabel, kLabel, "iSerialNumber :", 7, 180, 62, 10, {}, true},
    {ids::kCurSerial, kLabel, "", 70, 180, 70, 10, "Current iSerialNumber", true},
    {ids::kNewSerial, kLabel, "", 142, 180, 75, 10, "New iSerialNumber", true},

    {ids::kStatusPanel, kStatusPicture, "", 225, 7, 198, 88, "Status"},
    {ids::kProgress, kProgress, "", 225, 99, 198, 12, "Download progress"},
    {ids::kDownload, kButton, "Download ALL", 225, 115, 198, 24, {}, false, true},
    {ids::kConfig, kButton, "Config", 225, 143, 48, 14},
    {ids::kStringRules, kButton, "String Rules", 275, 143, 60, 14},
    {ids::kCustomFlash, kButton, "Custom Flash", 337, 143, 56, 14, {}, true},
    {ids::kIni, kButton, "ini", 395, 143, 28, 14, {}, true},
    {ids::kDump, kButton, "Dump", 225, 160, 48, 14, {}, true},
    {ids::kErase, kButton, "Erase", 275, 160, 48, 14, {}, true},
    {ids::kLedOn, kButton, "LED ON", 325, 160, 48, 14, {}, true},
    {ids::kLedOff, kButton, "LED OFF", 375, 160, 48, 14, {}, true},
    {ids::kRework, kCheckBox, "Re-Work", 225, 178, 60, 10, {}, true},
    {ids::kPreview, kCheckBox, "Preview", 290, 178, 60, 10, {}, true, true},
    {ids::kStringOnly, kCheckBox, "Download String Only", 225, 190, 120, 10, {}, true},
    {ids::kStressCheck, kCheckBox, "SPI Flash Stress Test", 225, 202, 100, 10, {}, true},
    {ids::kStressTimes, kEdit, "", 328, 201, 40, 12, "Stress test count", true},
    {ids::kStressProgress, kLabel, "0 /", 372, 203, 50, 10, "Stress test progress", true},
    {ids::kTest2, kButton, "Test 2", 225, 215, 48, 14, {}, true},
    {ids::kTest, kButton, "TEST", 275, 215, 48, 14, {}, true},
    {ids::kOutputLogFile, kCheckBox, "Output Log File", 325, 217, 80, 10, {}, true, true},
    {ids::kFastDl, kButton, "FastDL", 325, 215, 48, 14, {}, true},
    {ids::kSupportList, kButton, "Support List", 375, 215, 48, 14, {}, true},
    {ids::kCombo, kComboBox, "", 375, 230, 48, 12, "Unused", true},

    {ids::kPreviewLabel, kLabel, "Preview:", 7, 234, 60, 10, {}, true},
    {ids::kLog, kLog, "", 7, 234, 416, 90, "Log"},
    {ids::kPreviewFrame, kPreviewFrame, "", 7, 246, 416, 78, "Preview"},
});

// The size has to hold the table above. The left column spans x 7 to 217 and the right one 225 to
// 423, leaving 7 units to the edge at 430; the log ends at 234 + 90 = 324, within 330. The preview
// label and frame cover the log's area, the frame also ending at 246 + 78 = 324, so moving the log
// means moving them too. Full button rows on the right end at 423: four buttons of 48 at steps of
// 50 do, as 375 + 48 = 423.
constexpr DialogLayout kLayout{"USB Burnbox Tool", 430, 330, "DejaVu Sans", 10, kControls};

}  // namespace

// The layout is a namespace-scope constant, so callers may keep the reference for as long as the
// program runs.
const DialogLayout& single_window_layout() { return kLayout; }

}  // namespace burnbox::gui
