#pragma once

#include <string_view>

namespace burnbox::single {

// What a job does to the camera: the image as it is, the image with new
// strings from the rules, or the image keeping the camera's own serial area.
enum class BurnMode { kDownload, kChangeStrings, kRework };

// The line the log box shows when a job of this mode starts.
std::string_view start_text(BurnMode mode);
// The line the burn log gets for it; empty when it gets none.
std::string_view burn_log_start_text(BurnMode mode);

}  // namespace burnbox::single
