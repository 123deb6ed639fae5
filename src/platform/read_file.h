#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// Reading a whole file that the user named (an image to compare, a maker's
// asset): anything but a regular file is refused with a reason, never thrown.
namespace burnbox::platform {

// The bytes of `file`, or nothing with `why` saying what stood in the way
// ("no such file", "is a folder, not a file", "holds more than N bytes", the
// system's error text).
std::optional<std::vector<uint8_t>> read_regular_file(const std::filesystem::path& file, std::string& why,
                                                      uintmax_t limit = std::numeric_limits<uintmax_t>::max());

}  // namespace burnbox::platform
