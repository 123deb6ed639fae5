#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace burnbox::ui {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The state of one control of a window or dialog, addressed by its id. Edit
// boxes, static texts, buttons and check boxes use the common fields; list
// views, list boxes and combo boxes use `columns`, `rows` and `selected_row`;
// progress bars `progress`; status pictures `picture`.
struct Control {
  std::string text;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  int progress = 0;
  int picture = 0;  // resource id of the shown picture, 0 for none
  Rgb text_color;
  Rgb background_color{255, 255, 255};
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  int selected_row = -1;
};

}  // namespace burnbox::ui
