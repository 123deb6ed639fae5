#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/win32/picture_worker.h"
#include "gui/win32/windows_api.h"

namespace burnbox::camera {
class CapturePreview;
}

namespace burnbox::gui::win32 {

// The camera previews of one window: the tiles in a control of the window
// (one that fills it, or several placed as the previews place their video)
// and, for a preview in pop-up mode, a window of its own shown while its
// preview shows it. Each draws its camera's latest picture while the preview
// runs, else the text the window wrote on the tile, else the preview's
// verdict, else the tile's placeholder, dimmed. New frames are turned into
// pictures by the worker; this class lives on the window thread and only
// asks for them and paints them.
class PreviewPane {
 public:
  using Source = std::function<const camera::CapturePreview*(int index)>;
  // The text and colour the window wrote on tile `index`; none when empty.
  struct Note {
    std::string text;
    COLORREF colour = 0;
  };
  using NoteOf = std::function<Note(int index)>;

  // `tiled`: the tiles are placed as the previews place their video, with a
  // placeholder (the tile's number); else the one tile fills the control.
  PreviewPane(int count, bool tiled, Source source, NoteOf note, PictureWorker& worker, HWND owner, HWND control);
  ~PreviewPane();
  PreviewPane(const PreviewPane&) = delete;
  PreviewPane& operator=(const PreviewPane&) = delete;

  // A preview has news (a frame, a start, a stop): asks the worker for the
  // pictures of new frames and shows or hides the pop-up windows.
  void preview_changed();
  // The worker has made pictures: takes those of the running previews and
  // redraws what shows them.
  void take_pictures();
  // The control's tiles, into its device context.
  void paint(HDC dc, const RECT& area);

  // Pictures drawn so far for tile `index` (tests watch frames arrive).
  uint64_t frames_shown(int index) const { return tiles_[static_cast<size_t>(index)].frames_shown; }
  // Tile `index`'s pop-up window; null until its preview first showed one.
  HWND popup(int index) const { return tiles_[static_cast<size_t>(index)].popup; }

 private:
  struct Tile {
    std::shared_ptr<PictureWorker::Slot> slot = std::make_shared<PictureWorker::Slot>();
    FramePicture shown;
    uint64_t frames_seen = 0;
    uint64_t frames_shown = 0;
    std::chrono::steady_clock::time_point asked;
    HWND popup = nullptr;
  };

  RECT tile_rect(int index, const RECT& area) const;
  RECT target_of(int index) const;
  void ask_picture(int index);
  void update_popup(int index);
  void paint_tile(HDC dc, int index, const RECT& tile);
  static LRESULT CALLBACK popup_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  bool tiled_;
  Source source_;
  NoteOf note_;
  PictureWorker& worker_;
  HWND owner_;
  HWND control_;
  std::vector<Tile> tiles_;
};

}  // namespace burnbox::gui::win32
