#pragma once

namespace burnbox::camera {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where preview number `index` sits in an area of `area_width` x
// `area_height`: tiles of the given size fill it row by row, with one column
// and one row more than fit whole. With `whole_area`, or a tile without a
// size, the tile is the whole area.
Rect preview_tile(int area_width, int area_height, int tile_width, int tile_height, int index, bool whole_area);

}  // namespace burnbox::camera
