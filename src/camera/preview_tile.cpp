/*
 * Computes a preview's rectangle from its index, filling rows left to right.
 */
#include "camera/preview_tile.h"

namespace burnbox::camera {

Rect preview_tile(int area_width, int area_height, int tile_width, int tile_height, int index, bool whole_area) {
  if (whole_area || tile_width <= 0 || tile_height <= 0) return Rect{0, 0, area_width, area_height};
  // The extra column may be cut off at the edge: width 640 with tiles of 200 gives 4 columns, so
  // index 5 lands at column 1, row 1.
  const int columns = area_width / tile_width + 1;
  const int x = (index % columns) * tile_width;
  const int y = (index / columns) * tile_height;
  return Rect{x, y, x + tile_width, y + tile_height};
}

}  // namespace burnbox::camera
