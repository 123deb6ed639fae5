#include "gui/win32/preview_pane.h"

#include <algorithm>

#include "camera/capture_preview.h"
#include "camera/preview_tile.h"
#include "gui/win32/wide_text.h"

namespace burnbox::gui::win32 {
namespace {

// A tile's size before its preview has one of its own.
constexpr int kTileWidth = 133;
constexpr int kTileHeight = 100;
// Pictures are asked for at most once a frame of the screen.
constexpr std::chrono::milliseconds kFrameInterval{16};
constexpr wchar_t kPopupClass[] = L"BurnboxPreview";
constexpr COLORREF kPlaceholderInk = RGB(0x70, 0x70, 0x70);

COLORREF colour_of(const camera::Rgb& rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

void register_popup_class(WNDPROC procedure) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kPopupClass;
  RegisterClassW(&window_class);  // fails harmlessly once the class exists
}

void draw_text(HDC dc, const RECT& tile, const std::string& text, COLORREF ink) {
  const int pixels = std::max(14, static_cast<int>(tile.bottom - tile.top) / 5);
  HFONT font = CreateFontW(-pixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  RECT inside = tile;
  InflateRect(&inside, -10, -10);
  const std::wstring wide = widen(text);
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &inside, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

PreviewPane::PreviewPane(int count, bool tiled, Source source, NoteOf note, PictureWorker& worker, HWND owner,
                         HWND control)
    : tiled_(tiled),
      source_(std::move(source)),
      note_(std::move(note)),
      worker_(worker),
      owner_(owner),
      control_(control),
      tiles_(static_cast<size_t>(count)) {
  register_popup_class(&PreviewPane::popup_procedure);
}

PreviewPane::~PreviewPane() {
  for (Tile& tile : tiles_) {
    if (tile.popup == nullptr) continue;
    SetWindowLongPtrW(tile.popup, GWLP_USERDATA, 0);
    DestroyWindow(tile.popup);
  }
}

void PreviewPane::preview_changed() {
  for (int index = 0; index < static_cast<int>(tiles_.size()); ++index) {
    ask_picture(index);
    update_popup(index);
  }
  if (control_ != nullptr) InvalidateRect(control_, nullptr, FALSE);
}

// The latest frame of a running preview, when it is new and the tile's last
// picture has been made: the worker makes the next one.
void PreviewPane::ask_picture(int index) {
  Tile& tile = tiles_[static_cast<size_t>(index)];
  const camera::CapturePreview* preview = source_(index);
  if (preview == nullptr || !preview->running() || tile.slot->busy) return;
  const uint64_t frames = preview->frames_received();
  const auto now = std::chrono::steady_clock::now();
  if (frames == tile.frames_seen || now - tile.asked < kFrameInterval) return;
  std::optional<device::VideoFrame> frame = preview->latest_frame();
  if (!frame || frame->sequence == tile.shown.sequence) return;
  const RECT target = target_of(index);
  int width = 0, height = 0;
  fit_picture(static_cast<int>(frame->format.width), static_cast<int>(frame->format.height), target.right - target.left,
              target.bottom - target.top, width, height);
  if (width == 0) return;
  tile.frames_seen = frames;
  tile.asked = now;
  worker_.convert(tile.slot, std::move(*frame), width, height);
}

void PreviewPane::take_pictures() {
  bool changed = false;
  for (int index = 0; index < static_cast<int>(tiles_.size()); ++index) {
    Tile& tile = tiles_[static_cast<size_t>(index)];
    std::optional<FramePicture> picture;
    {
      std::lock_guard lock(tile.slot->mutex);
      picture.swap(tile.slot->picture);
    }
    if (!picture || picture->sequence == tile.shown.sequence) continue;
    tile.shown = std::move(*picture);
    ++tile.frames_shown;
    changed = true;
    if (tile.popup != nullptr) InvalidateRect(tile.popup, nullptr, FALSE);
    // The next frame may be waiting already.
    ask_picture(index);
  }
  if (changed && control_ != nullptr) InvalidateRect(control_, nullptr, FALSE);
}

// Where a tile's picture goes: its pop-up window's client area, or its tile
// of the control.
RECT PreviewPane::target_of(int index) const {
  RECT area{};
  const Tile& tile = tiles_[static_cast<size_t>(index)];
  const camera::CapturePreview* preview = source_(index);
  if (preview != nullptr && preview->popup()) {
    if (tile.popup != nullptr) GetClientRect(tile.popup, &area);
    return area;
  }
  if (control_ != nullptr) GetClientRect(control_, &area);
  return tile_rect(index, area);
}

RECT PreviewPane::tile_rect(int index, const RECT& area) const {
  if (!tiled_) return area;
  const camera::CapturePreview* preview = source_(index);
  const bool embedded = preview != nullptr && !preview->popup();
  const int width = embedded ? preview->tile_width : kTileWidth;
  const int height = embedded ? preview->tile_height : kTileHeight;
  const camera::Rect at = camera::preview_tile(area.right - area.left, area.bottom - area.top, width, height, index,
                                               embedded && preview->whole_area);
  // A pixel of the area between neighbours tells the tiles apart.
  return RECT{area.left + at.left + 1, area.top + at.top + 1, area.left + at.right - 1, area.top + at.bottom - 1};
}

void PreviewPane::update_popup(int index) {
  Tile& tile = tiles_[static_cast<size_t>(index)];
  const camera::CapturePreview* preview = source_(index);
  if (preview == nullptr || !preview->popup()) {
    if (tile.popup != nullptr) ShowWindow(tile.popup, SW_HIDE);
    return;
  }
  const camera::PreviewDialog& dialog = preview->dialog();
  const std::wstring title = widen(dialog.title.empty() ? std::string("Preview") : dialog.title);
  // The dialog's place on the desktop, its client the tile's size.
  RECT frame{dialog.rect.left, dialog.rect.top, dialog.rect.left + std::max(1, preview->tile_width),
             dialog.rect.top + std::max(1, preview->tile_height)};
  constexpr DWORD kStyle = WS_POPUP | WS_CAPTION;
  AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_TOOLWINDOW);
  if (tile.popup == nullptr) {
    tile.popup = CreateWindowExW(WS_EX_TOOLWINDOW, kPopupClass, title.c_str(), kStyle, frame.left, frame.top,
                                 frame.right - frame.left, frame.bottom - frame.top, owner_, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (tile.popup == nullptr) return;
    SetWindowLongPtrW(tile.popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetPropW(tile.popup, L"BurnboxPreviewIndex", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(index + 1)));
  }
  wchar_t shown[128] = {};
  GetWindowTextW(tile.popup, shown, 128);
  if (title != shown) SetWindowTextW(tile.popup, title.c_str());
  RECT now{};
  GetWindowRect(tile.popup, &now);
  if (!EqualRect(&now, &frame)) {
    SetWindowPos(tile.popup, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const bool visible = IsWindowVisible(tile.popup) != FALSE;
  if (visible != dialog.visible) ShowWindow(tile.popup, dialog.visible ? SW_SHOWNOACTIVATE : SW_HIDE);
  InvalidateRect(tile.popup, nullptr, FALSE);
}

void PreviewPane::paint(HDC dc, const RECT& area) {
  // Drawn off screen first: a tile redrawn with every frame must not flicker.
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const RECT local{0, 0, width, height};
  if (tiled_) {
    FillRect(memory, &local, GetSysColorBrush(COLOR_BTNFACE));
    for (int index = 0; index < static_cast<int>(tiles_.size()); ++index) {
      paint_tile(memory, index, tile_rect(index, local));
    }
  } else {
    paint_tile(memory, 0, local);
  }
  BitBlt(dc, area.left, area.top, width, height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

void PreviewPane::paint_tile(HDC dc, int index, const RECT& tile) {
  FillRect(dc, &tile, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const camera::CapturePreview* preview = source_(index);
  const FramePicture& picture = tiles_[static_cast<size_t>(index)].shown;
  if (preview != nullptr && preview->running() && !picture.pixels.empty()) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int width = std::min<int>(picture.width, tile.right - tile.left);
    const int height = std::min<int>(picture.height, tile.bottom - tile.top);
    const int left = tile.left + (tile.right - tile.left - width) / 2;
    const int top = tile.top + (tile.bottom - tile.top - height) / 2;
    SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(picture.height), picture.pixels.data(), &info, DIB_RGB_COLORS);
    return;
  }
  Note note = note_ ? note_(index) : Note{};
  if (note.text.empty() && preview != nullptr && preview->verdict()) {
    note = {preview->verdict()->text, colour_of(preview->verdict()->colour)};
  }
  if (note.text.empty() && tiled_) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", index + 1);
    note = {number, kPlaceholderInk};
  }
  if (!note.text.empty()) draw_text(dc, tile, note.text, note.colour);
}

LRESULT CALLBACK PreviewPane::popup_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* pane = reinterpret_cast<PreviewPane*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_PAINT && pane != nullptr) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client{};
    GetClientRect(hwnd, &client);
    const int index = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(hwnd, L"BurnboxPreviewIndex"))) - 1;
    if (index >= 0) pane->paint_tile(dc, index, client);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_NCDESTROY) RemovePropW(hwnd, L"BurnboxPreviewIndex");
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace burnbox::gui::win32
