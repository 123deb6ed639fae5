#include <array>

#include "gui/dialog_layout.h"
#include "multi/multi_window_ids.h"

namespace burnbox::gui {
namespace {

namespace ids = multi::ids;
using enum ControlKind;

// The eight port rows across the top; below them what the operator sets
// (image, options), the learning buttons, and on the right what is read from
// a distance: the camera count and the big burn button; then one row of
// preview tiles (wide enough for all eight side by side) and the log.
constexpr auto kControls = std::to_array<ControlLayout>({
    {ids::kPortList, kCustom, "", 7, 7, 720, 98, "Ports"},

    {kNoId, kLabel, "Image:", 7, 113, 30, 10},
    {ids::kImageName, kReadOnlyEdit, "", 40, 111, 190, 13, "Image file"},
    {ids::kChooseImage, kButton, "...", 232, 111, 18, 13, "Choose image file"},
    {ids::kVerifyCheck, kCheckBox, "VerifyFW", 7, 129, 60, 10},
    {ids::kPreviewCheck, kCheckBox, "Preview", 70, 129, 60, 10},
    {kNoId, kLabel, "Burn:", 7, 143, 34, 10},
    {ids::kManufacturerBurn, kCheckBox, "iManufacturer", 42, 143, 80, 10, "Burn iManufacturer"},
    {ids::kProductBurn, kCheckBox, "iProduct", 122, 143, 54, 10, "Burn iProduct"},
    {ids::kSerialBurn, kCheckBox, "iSerialNumber", 178, 143, 80, 10, "Burn iSerialNumber"},
    {kNoId, kLabel, "Auto+1:", 7, 157, 34, 10},
    {ids::kManufacturerAutoPlus, kCheckBox, "iManufacturer", 42, 157, 80, 10, "iManufacturer Auto+1"},
    {ids::kProductAutoPlus, kCheckBox, "iProduct", 122, 157, 54, 10, "iProduct Auto+1"},
    {ids::kSerialAutoPlus, kCheckBox, "iSerialNumber", 178, 157, 80, 10, "iSerialNumber Auto+1"},

    {ids::kPortSetting, kButton, "Port Setting", 268, 111, 80, 16},
    {ids::kRescan, kButton, "Re-Scan Device", 268, 130, 80, 16},
    {ids::kToolSetting, kButton, "Tool Setting", 268, 149, 80, 16},
    {ids::kInit, kButton, "Init-Mutiple", 268, 111, 80, 16, {}, true, true},
    {ids::kUnInit, kButton, "Un-Init-Mutiple", 268, 130, 80, 16, {}, true, true},
    {ids::kTest, kButton, "Test", 268, 149, 80, 16, {}, true, true},

    {kNoId, kLabel, "Camera num:", 362, 111, 90, 10},
    {ids::kCameraCount, kCustom, "Static", 362, 122, 90, 30, "Cameras found"},
    {ids::kBurn, kButton, "Burn-Mutiple", 462, 111, 265, 54, {}, false, true},

    {kNoId, kLabel, "Preview:", 7, 171, 40, 10},
    {ids::kPreviewArea, kCustom, "", 7, 182, 720, 60, "Previews"},
    {kNoId, kLabel, "Log:", 7, 246, 30, 10},
    {ids::kLog, kLog, "", 7, 257, 720, 100, "Log"},
});

constexpr DialogLayout kLayout{"Multi-Burning Tool", 734, 364, "DejaVu Sans", 9, kControls};

}  // namespace

const DialogLayout& multi_window_layout() { return kLayout; }

}  // namespace burnbox::gui
