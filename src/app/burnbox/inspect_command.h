#pragma once

#include <cstdio>
#include <filesystem>

namespace burnbox::app {

// `burnbox --inspect FILE`: prints what the product reads from an image (its
// code, header, ids, type number, string slots, and the camera families it
// fits) to `out`. Returns 0 for an image whose fields all lie inside it and
// that some camera family takes; 66 for a file that cannot be read as an
// image; 65 for an image whose header points outside it or that no family
// takes (printed as far as it goes, the fault on `err`). With `json`,
// one {"type": "image"} object instead of the text.
int inspect_image(const std::filesystem::path& file, std::FILE* out, std::FILE* err, bool json = false);

}  // namespace burnbox::app
