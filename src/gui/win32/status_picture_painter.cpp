#include "gui/win32/status_picture_painter.h"

#include <algorithm>

#include "single/dialog_ids.h"

namespace burnbox::gui::win32 {
namespace {

namespace pictures = single::pictures;

constexpr COLORREF kYellow = RGB(255, 214, 0);
constexpr COLORREF kGreen = RGB(0, 160, 60);
constexpr COLORREF kRed = RGB(210, 20, 20);
constexpr COLORREF kNeutral = RGB(220, 224, 230);
constexpr COLORREF kHatch = RGB(200, 205, 212);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kEdge = RGB(90, 90, 90);
constexpr int kSmallestDetail = 12;

HFONT bold_font(int pixels) {
  return CreateFontW(-pixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
}

// Selects a font into a DC for one drawing and deletes it afterwards.
class ScopedFont {
 public:
  ScopedFont(HDC dc, int pixels) : dc_(dc), font_(bold_font(pixels)), old_(SelectObject(dc, font_)) {}
  ~ScopedFont() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  ScopedFont(const ScopedFont&) = delete;
  ScopedFont& operator=(const ScopedFont&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

void fill(HDC dc, const RECT& area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// The word fills most of its area's height, or its width for long words.
void paint_word(HDC dc, RECT area, const wchar_t* word) {
  const int length = static_cast<int>(wcslen(word));
  const int height = area.bottom - area.top;
  const int width = area.right - area.left;
  int pixels = std::max(12, height * 6 / 10);
  {
    ScopedFont probe(dc, pixels);
    SIZE size{};
    GetTextExtentPoint32W(dc, word, length, &size);
    if (size.cx > width * 9 / 10)
      pixels = std::max(12, static_cast<int>(pixels * width * 9 / 10 / std::max<LONG>(1, size.cx)));
  }
  ScopedFont font(dc, pixels);
  DrawTextW(dc, word, length, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// As large as still fits: a long cause shrinks rather than loses lines.
void paint_detail(HDC dc, RECT area, const std::wstring& detail) {
  const int length = static_cast<int>(detail.size());
  constexpr UINT kFlags = DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX;
  int pixels = std::max(kSmallestDetail, static_cast<int>(area.bottom - area.top) / 4);
  for (; pixels > kSmallestDetail; --pixels) {
    ScopedFont probe(dc, pixels);
    RECT measured = area;
    DrawTextW(dc, detail.c_str(), length, &measured, kFlags | DT_CALCRECT);
    if (measured.bottom <= area.bottom && measured.right <= area.right) break;
  }
  ScopedFont font(dc, pixels);
  DrawTextW(dc, detail.c_str(), length, &area, kFlags);
}

}  // namespace

PictureLook picture_look(int picture) {
  switch (picture) {
    case pictures::kRunning:
      return {L"Running", kYellow, kBlack};
    case pictures::kSuccess:
      return {L"Success", kGreen, kWhite};
    case pictures::kFail:
      return {L"Fail", kRed, kWhite};
    case pictures::kCountThree:
      return {L"3", kYellow, kBlack};
    case pictures::kCountTwo:
      return {L"2", kYellow, kBlack};
    case pictures::kCountOne:
      return {L"1", kYellow, kBlack};
    default:
      return {L"", kNeutral, kGrey};
  }
}

void paint_status_picture(HDC dc, const RECT& area, int picture, const std::wstring& detail) {
  const PictureLook look = picture_look(picture);
  const bool neutral = look.word[0] == L'\0';
  fill(dc, area, look.background);
  if (neutral) {
    // The idle pattern: light diagonal hatching that says "nothing yet".
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, kHatch);
    SetBkMode(dc, TRANSPARENT);
    FillRect(dc, &area, hatch);
    DeleteObject(hatch);
  }
  SetBkMode(dc, TRANSPARENT);
  RECT word_area = area;
  if (!detail.empty()) {
    // The word keeps the upper part; the detail wraps in the lower one.
    word_area.bottom = area.top + (area.bottom - area.top) * 55 / 100;
    RECT detail_area{area.left + 6, word_area.bottom, area.right - 6, area.bottom - 4};
    SetTextColor(dc, neutral ? kBlack : look.ink);
    paint_detail(dc, detail_area, detail);
  }
  SetTextColor(dc, look.ink);
  if (!neutral) paint_word(dc, word_area, look.word);
  HBRUSH edge = CreateSolidBrush(kEdge);
  FrameRect(dc, &area, edge);
  DeleteObject(edge);
}

}  // namespace burnbox::gui::win32
