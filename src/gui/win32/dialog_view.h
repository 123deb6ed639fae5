#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialog_layout.h"
#include "gui/win32/preview_pane.h"
#include "gui/win32/windows_api.h"
#include "ui/window.h"

namespace burnbox::gui::win32 {

// What a window adds to the generic mirror: its keyboard rules, what it does
// when activated, whether it stays hidden, and the window messages another
// program may send it.
struct ViewHooks {
  // A key (virtual-key code) before the window's own handling; true when
  // it is swallowed.
  std::function<bool(int key)> key;
  // The window became active; returns the id of the control to focus (0 none).
  std::function<int()> activated;
  // Asked once the window has initialised: true keeps it off the screen.
  std::function<bool()> hidden;
  // The answer to a window message another program sends; nullopt for a
  // message the window does not answer.
  std::function<std::optional<LRESULT>(UINT message)> query;
  // How the window's list view draws its rows.
  struct ListLook {
    std::vector<int> widths;  // pixels, by column
    // A row's background (a COLORREF); nullopt leaves the list's own.
    std::function<std::optional<COLORREF>(int row)> row_colour;
    // A column drawn as a bar filled to the leading number of its text
    // ("50%..."), in the rows that show one.
    int progress_column = -1;
    std::function<bool(int row)> shows_progress;
    // A cell in bold, to be read from a step away.
    std::function<bool(int row, int column)> emphasised;
  };
  ListLook list;
  // The list view's cells are edited in place: the end of an edit (the
  // text, or none when cancelled), and Delete with no editor open.
  std::function<void(int row, int column, const std::optional<std::string>& text)> end_cell_edit;
  std::function<void()> delete_key;
  // The window's camera previews (none while `count` is 0), drawn in
  // control `control`: one tile filling it, or `tiled` as the previews place
  // their video, each with the text of control `first_note` + its index.
  struct Previews {
    int count = 0;
    int control = 0;
    bool tiled = false;
    int first_note = 0;
    PreviewPane::Source source;
    PictureWorker* worker = nullptr;
  };
  Previews previews;
};

// One window or dialog as a modeless Win32 dialog made from its resource
// template: every control of the template mirrors the state its controller
// gives the control of the same id, and the operator's clicks, edits,
// checks, selections and keys go back to the controller. Made, used and
// destroyed on the UI thread.
class DialogView {
 public:
  DialogView(ui::Window& window, ui::Controller& controller, int resource_id, const DialogLayout& layout,
             ViewHooks hooks, HWND owner);
  ~DialogView();
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;

  HWND hwnd() const { return hwnd_; }
  HWND control(int id) const { return GetDlgItem(hwnd_, id); }
  ui::Window& window() { return window_; }
  int resource_id() const { return resource_id_; }

  // Redraws control `id` (ui::Window::kTitle: the caption) from the window.
  void refresh(int id);
  void refresh_all();
  bool keeps_hidden() const { return hooks_.hidden && hooks_.hidden(); }
  // Shows the window and brings it to the front.
  void show();
  // A message of the thread's queue for this window or one of its
  // controls, before it is dispatched; true when it was handled here.
  bool pre_translate(MSG& message);
  // A preview of the window has news; the worker has made pictures.
  void preview_changed();
  void pictures_ready();
  // The window's previews; null when it has none.
  const PreviewPane* previews() const { return previews_.get(); }

 private:
  // What a control shows now, so that a refresh changes only what differs.
  struct Shown {
    std::string text;
    std::vector<std::vector<std::string>> rows;
    size_t columns = 0;
    int selected = -2;
    int progress = -1;
    int picture = -1;
    ui::Rgb background{1, 2, 3};
    size_t wide_length = 0;    // of the log's text in its box
    bool log_pending = false;  // the rest of a long log is yet to go in
  };

  static INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR handle(UINT message, WPARAM wparam, LPARAM lparam);
  void show_icon();
  void keep_on_screen();
  void prepare_controls();
  void make_previews();
  void seed_from_resource();
  ControlKind kind_of(int id) const;
  void apply(int id, HWND control, const ui::Control& state);
  void apply_text(int id, HWND control, ControlKind kind, const ui::Control& state);
  void apply_log(int id, HWND control, const std::string& text, Shown& shown);
  void apply_list_box(HWND control, const ui::Control& state, Shown& shown, bool combo);
  void apply_list_view(int id, HWND control, const ui::Control& state, Shown& shown);
  bool on_command(int id, int code, HWND control);
  bool on_notify(NMHDR& header);
  LRESULT on_list_draw(NMLVCUSTOMDRAW& draw);
  void paint_bar(NMLVCUSTOMDRAW& draw, COLORREF background);
  HFONT list_font(HWND list) const;
  void on_draw_item(const DRAWITEMSTRUCT& item);
  INT_PTR on_colour(HDC dc, HWND control, bool edit);
  // In-place editing of a list view's cell.
  void open_cell_editor(HWND list, int row, int column);
  void close_cell_editor(bool cancelled);
  static LRESULT CALLBACK cell_editor_proc(HWND editor, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                           DWORD_PTR view);
  void command(int id);
  void close_as_operator();
  bool preview_showing() const;
  bool is_preview_note(int id) const;

  ui::Window& window_;
  ui::Controller& controller_;
  int resource_id_;
  const DialogLayout& layout_;
  ViewHooks hooks_;
  HWND hwnd_ = nullptr;
  DWORD ui_thread_;
  HFONT big_font_ = nullptr;
  HFONT count_font_ = nullptr;
  std::map<int, const ControlLayout*> layouts_;
  std::map<int, Shown> shown_;
  // Set while the mirror writes into controls, so that the change is not
  // taken for the operator's input.
  bool mirroring_ = false;
  struct CellEditor {
    HWND hwnd = nullptr;
    HWND list = nullptr;
    int row = -1;
    int column = -1;
    int right_edge = 0;
  };
  CellEditor editor_;
  std::unique_ptr<PreviewPane> previews_;
};

}  // namespace burnbox::gui::win32
