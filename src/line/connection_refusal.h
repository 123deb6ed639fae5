#pragma once

#include <filesystem>
#include <string>

#include "line/line_settings.h"

namespace burnbox::line {

// Why this build refuses the [LINE] section of `settings_file`, naming the
// file; empty when the station may go to its line. A password in the
// connection is refused, and its value never repeated: it holds the secret.
std::string connection_refusal(const std::filesystem::path& settings_file, const LineSettings& settings);

}  // namespace burnbox::line
