#pragma once

#include <string>

#include "gui/win32/windows_api.h"

// The status panel of the single-camera window, drawn by the front end
// rather than loaded from bitmaps: the picture's word in letters large
// enough to read from a step away, on its colour, and under it the line the
// window wrote there (why a job failed).
namespace burnbox::gui::win32 {

struct PictureLook {
  const wchar_t* word;  // empty for the neutral pattern
  COLORREF background;
  COLORREF ink;
};

// The look of a picture resource; one this window does not know (0
// included) is the neutral pattern.
PictureLook picture_look(int picture);

void paint_status_picture(HDC dc, const RECT& area, int picture, const std::wstring& detail);

}  // namespace burnbox::gui::win32
