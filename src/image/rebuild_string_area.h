#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/fw_image.h"
#include "image/image_layout.h"

namespace burnbox::image {

// Writes the strings of `new_layout` into a copy of `source` (whose fields
// `source_layout` describes) and leaves the copy in `out`; the rebuilt image
// always has the source's length.
//
// Images with a header table (codes 'g', 'h', 'i') get their string area laid
// out anew: in-order slots follow one another from the first, the bytes after
// them move with them, and header entries pointing into those bytes follow
// the move. Growth must fit in the spare bytes (a run of 0x00 or 0xFF) that
// the image leaves before the end entry; more is refused, as is a string area
// that is not one run of slots, a slot or entry outside the image, and an
// out-of-order slot that would collide with the moved bytes.
//
// Codes 'd' and 'e' and family 'f' images in the top string mode get strings
// 0 to 2 written into their fixed slots (0 and 2 exchanged with `swap`), the
// latter also their identity records. Every other code is copied unchanged.
ImageResult rebuild_string_area(std::span<const uint8_t> source, ImageCode code, const ImageLayout& new_layout,
                                const ImageLayout& source_layout, int string_mode, bool swap,
                                std::vector<uint8_t>& out);

}  // namespace burnbox::image
