#include "gui/win32/dialog_view.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "camera/capture_preview.h"
#include "gui/win32/dialog_templates.h"
#include "gui/win32/status_picture_painter.h"
#include "gui/win32/wide_text.h"

namespace burnbox::gui::win32 {
namespace {

const ui::Control kUntouched;

// The view's own messages, in the range a dialog leaves to its window.
constexpr UINT kRefreshMessage = WM_USER + 100;  // wparam: the control id
constexpr UINT kFocusMessage = WM_USER + 101;    // wparam: the control id

constexpr UINT kLogMessage = WM_USER + 102;  // wparam: the log's id; its next part goes in

// How much of a log goes into its box at once: a few milliseconds of the
// box's layout.
constexpr size_t kLogPart = 4096;

// Where the part of `text` that starts at `from` ends: at most kLogPart
// bytes on, after a line end when there is one, never inside a character.
size_t log_part_end(const std::string& text, size_t from) {
  if (text.size() - from <= kLogPart) return text.size();
  const size_t line_end = text.rfind('\n', from + kLogPart - 1);
  if (line_end != std::string::npos && line_end >= from) return line_end + 1;
  size_t end = from + kLogPart;
  while (end > from + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// Wine draws an edit box's scroll bars and scrolled lines at once with each
// change of its text, several milliseconds each time. With its visible mark
// off the box only takes the change, and is drawn once, on the window's
// next paint. (Not for list views: wine's answers their style change by
// laying them out again, and its custom-drawn lists then never settle.)
void change_undrawn(HWND box, const std::function<void()>& change) {
  const LONG_PTR style = GetWindowLongPtrW(box, GWL_STYLE);
  if ((style & WS_VISIBLE) == 0) {
    change();
    return;
  }
  SetWindowLongPtrW(box, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  change();
  SetWindowLongPtrW(box, GWL_STYLE, style);
  RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

// The window messages another program may send the single-camera window.
bool is_query(UINT message) { return (message >= WM_APP && message <= WM_APP + 5) || message == 0x95BE; }

std::wstring window_text(HWND control) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool is_checkable(ControlKind kind) { return kind == ControlKind::kCheckBox || kind == ControlKind::kRadio; }

COLORREF colour(ui::Rgb rgb) { return RGB(rgb.r, rgb.g, rgb.b); }

// The text of each row's first cell: what a list or combo box shows.
std::vector<std::string> first_cells(const ui::Control& state) {
  std::vector<std::string> rows;
  rows.reserve(state.rows.size());
  for (const auto& row : state.rows) rows.push_back(row.empty() ? std::string() : row[0]);
  return rows;
}

}  // namespace

DialogView::DialogView(ui::Window& window, ui::Controller& controller, int resource_id, const DialogLayout& layout,
                       ViewHooks hooks, HWND owner)
    : window_(window),
      controller_(controller),
      resource_id_(resource_id),
      layout_(layout),
      hooks_(std::move(hooks)),
      ui_thread_(GetCurrentThreadId()) {
  for (const ControlLayout& control : layout_.controls) {
    if (control.id != kNoId) layouts_[control.id] = &control;
  }
  CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource_id), owner, dialog_proc,
                     reinterpret_cast<LPARAM>(this));
  if (hwnd_ == nullptr) return;
  show_icon();
  prepare_controls();
  seed_from_resource();
  make_previews();
  refresh_all();
  window_.set_view([this](int id) { refresh(id); });
}

DialogView::~DialogView() {
  window_.set_view({});
  // The pop-up previews go before the window that owns them.
  previews_.reset();
  if (editor_.hwnd != nullptr) {
    RemoveWindowSubclass(editor_.hwnd, cell_editor_proc, 0);
    editor_ = {};
  }
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (big_font_ != nullptr) DeleteObject(big_font_);
  if (count_font_ != nullptr) DeleteObject(count_font_);
}

INT_PTR CALLBACK DialogView::dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* view = reinterpret_cast<DialogView*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lparam);
    view->hwnd_ = hwnd;
    return TRUE;
  }
  auto* view = reinterpret_cast<DialogView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return view == nullptr ? FALSE : view->handle(message, wparam, lparam);
}

// The program's icon in the title bar and the task bar, at both sizes.
void DialogView::show_icon() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  for (const auto& [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const int size = GetSystemMetrics(metric);
    auto* icon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, size, size, LR_SHARED));
    if (icon != nullptr) SendMessageW(hwnd_, WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(icon));
  }
}

void DialogView::make_previews() {
  const ViewHooks::Previews& look = hooks_.previews;
  if (look.count <= 0 || look.worker == nullptr || !look.source) return;
  PreviewPane::NoteOf note;
  if (look.first_note != 0) {
    note = [this, first = look.first_note](int index) {
      const ui::Control* state = window_.find(first + index);
      if (state == nullptr) return PreviewPane::Note{};
      return PreviewPane::Note{state->text, colour(state->text_color)};
    };
  }
  previews_ = std::make_unique<PreviewPane>(look.count, look.tiled, look.source, std::move(note), *look.worker, hwnd_,
                                            GetDlgItem(hwnd_, look.control));
}

void DialogView::preview_changed() {
  if (!previews_) return;
  // The frame shows only while there is a picture or a verdict to show.
  if (kind_of(hooks_.previews.control) == ControlKind::kPreviewFrame) refresh(hooks_.previews.control);
  previews_->preview_changed();
}

void DialogView::pictures_ready() {
  if (previews_) previews_->take_pictures();
}

// The preview frame shows only when there is a picture or a verdict to
// show, and never over a log the window shows: the log is where the
// operator reads what happened.
bool DialogView::preview_showing() const {
  const camera::CapturePreview* preview = hooks_.previews.source ? hooks_.previews.source(0) : nullptr;
  if (!previews_ || preview == nullptr || preview->popup() || (!preview->running() && !preview->verdict())) {
    return false;
  }
  for (const auto& [id, layout] : layouts_) {
    if (layout->kind == ControlKind::kLog && window_.visible(id)) return false;
  }
  return true;
}

bool DialogView::is_preview_note(int id) const {
  const ViewHooks::Previews& look = hooks_.previews;
  return previews_ && look.first_note != 0 && id >= look.first_note && id < look.first_note + look.count;
}

// The ids and flash name are read from a distance: a bold, larger font. A
// log keeps every line (an edit box holds 32 K characters unless told).
void DialogView::prepare_controls() {
  LOGFONTW font{};
  if (auto dialog_font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0))) {
    GetObjectW(dialog_font, sizeof font, &font);
  }
  font.lfWeight = FW_BOLD;
  font.lfHeight = font.lfHeight == 0 ? -16 : font.lfHeight * 6 / 5;
  big_font_ = CreateFontIndirectW(&font);
  // A window's own figure (the camera count) is read from across the bench.
  font.lfHeight = -32;
  count_font_ = CreateFontIndirectW(&font);
  for (const auto& [id, control] : layouts_) {
    HWND item = GetDlgItem(hwnd_, id);
    if (item == nullptr) continue;
    switch (kind_of(id)) {
      case ControlKind::kBigLabel:
        SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(big_font_), FALSE);
        break;
      case ControlKind::kLog:
      case ControlKind::kMultiLineText:
        SendMessageW(item, EM_SETLIMITTEXT, 0, 0);
        break;
      case ControlKind::kEditList:
        SendMessageW(item, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        break;
      case ControlKind::kProgress:
        SendMessageW(item, PBM_SETRANGE32, 0, 100);
        break;
      default:
        break;
    }
  }
}

// Before the controller's first handler the controls hold what the dialog
// resource gives them: their captions, hidden and disabled states.
void DialogView::seed_from_resource() {
  for (const ControlLayout& control : layout_.controls) {
    if (control.id == kNoId || window_.find(control.id) != nullptr) continue;
    ui::Control& state = window_.control(control.id);
    state.text = std::string(control.caption);
    state.visible = !control.hidden;
    state.enabled = !control.disabled;
  }
}

ControlKind DialogView::kind_of(int id) const {
  auto it = layouts_.find(id);
  if (it == layouts_.end()) return ControlKind::kCustom;
  if (it->second->kind == ControlKind::kCustom && is_port_list(resource_id_, id)) return ControlKind::kEditList;
  return it->second->kind;
}

void DialogView::show() {
  if (hwnd_ == nullptr) return;
  keep_on_screen();
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
}

// A window centred on a screen smaller than itself would have its title bar
// and left edge off the screen: its top left corner stays on the screen's
// work area, so that the operator can reach its caption and move it.
void DialogView::keep_on_screen() {
  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const LONG left = std::max(work.left, std::min(frame.left, work.right - (frame.right - frame.left)));
  const LONG top = std::max(work.top, std::min(frame.top, work.bottom - (frame.bottom - frame.top)));
  if (left != frame.left || top != frame.top) {
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void DialogView::refresh_all() {
  refresh(ui::Window::kTitle);
  for (const auto& [id, layout] : layouts_) refresh(id);
}

void DialogView::refresh(int id) {
  if (hwnd_ == nullptr) return;
  // Controls live on the UI thread; a change made elsewhere is drawn there.
  if (GetCurrentThreadId() != ui_thread_) {
    PostMessageW(hwnd_, kRefreshMessage, static_cast<WPARAM>(id), 0);
    return;
  }
  if (id == ui::Window::kTitle) {
    const std::string& title = window_.title();
    const std::wstring wanted = widen(title.empty() ? layout_.caption : std::string_view(title));
    if (window_text(hwnd_) != wanted) SetWindowTextW(hwnd_, wanted.c_str());
    return;
  }
  // A tile's text is drawn in the previews' control.
  if (is_preview_note(id)) {
    InvalidateRect(GetDlgItem(hwnd_, hooks_.previews.control), nullptr, FALSE);
    return;
  }
  HWND item = GetDlgItem(hwnd_, id);
  if (item == nullptr || layouts_.count(id) == 0) return;
  const ui::Control* state = window_.find(id);
  const bool was_mirroring = mirroring_;
  mirroring_ = true;
  apply(id, item, state != nullptr ? *state : kUntouched);
  mirroring_ = was_mirroring;
  // Whether the preview frame may show depends on the log's visibility.
  if (previews_ && kind_of(id) == ControlKind::kLog && kind_of(hooks_.previews.control) == ControlKind::kPreviewFrame) {
    refresh(hooks_.previews.control);
  }
}

void DialogView::apply(int id, HWND item, const ui::Control& state) {
  const ControlKind kind = kind_of(id);
  Shown& shown = shown_[id];
  const bool visible = state.visible && (kind != ControlKind::kPreviewFrame || preview_showing());
  if (((GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0) != visible) ShowWindow(item, visible ? SW_SHOWNA : SW_HIDE);
  if ((IsWindowEnabled(item) != FALSE) != state.enabled) EnableWindow(item, state.enabled ? TRUE : FALSE);
  apply_text(id, item, kind, state);
  if (is_checkable(kind)) {
    const WPARAM check = state.checked ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageW(item, BM_GETCHECK, 0, 0)) != check) SendMessageW(item, BM_SETCHECK, check, 0);
  }
  switch (kind) {
    case ControlKind::kProgress: {
      const int percent = std::clamp(state.progress, 0, 100);
      if (shown.progress != percent) SendMessageW(item, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
      shown.progress = percent;
      if (!(shown.background == state.background_color)) {
        SendMessageW(item, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(colour(state.background_color)));
        shown.background = state.background_color;
      }
      break;
    }
    case ControlKind::kStatusPicture:
      if (shown.picture != state.picture || shown.text != state.text) {
        shown.picture = state.picture;
        shown.text = state.text;
        // The picture's word is the control's text: what a screen reader
        // or a driving program reads.
        SetWindowTextW(item, picture_look(state.picture).word);
        InvalidateRect(item, nullptr, FALSE);
      }
      break;
    case ControlKind::kListBox:
      apply_list_box(item, state, shown, false);
      break;
    case ControlKind::kComboBox:
      apply_list_box(item, state, shown, true);
      break;
    case ControlKind::kEditList:
      apply_list_view(id, item, state, shown);
      break;
    default:
      break;
  }
}

void DialogView::apply_text(int id, HWND item, ControlKind kind, const ui::Control& state) {
  Shown& shown = shown_[id];
  switch (kind) {
    case ControlKind::kLog:
      apply_log(id, item, state.text, shown);
      return;
    case ControlKind::kMultiLineText:
      if (shown.text != state.text) SetWindowTextW(item, with_crlf(state.text).c_str());
      break;
    case ControlKind::kEdit:
    case ControlKind::kReadOnlyEdit:
      // Compared with the box itself: the operator's typing is the state.
      if (narrow(window_text(item)) != state.text) SetWindowTextW(item, widen(state.text).c_str());
      break;
    case ControlKind::kFrame:
    case ControlKind::kStatusPicture:
    case ControlKind::kListBox:
    case ControlKind::kComboBox:
    case ControlKind::kEditList:
    case ControlKind::kProgress:
    case ControlKind::kPreviewFrame:
      return;
    case ControlKind::kCustom:
      // What is drawn (the camera count) is also the control's text, which
      // a driving program or a screen reader reads.
      if (shown.text != state.text) {
        SetWindowTextW(item, widen(state.text).c_str());
        InvalidateRect(item, nullptr, TRUE);
      }
      break;
    default:
      if (shown.text != state.text) SetWindowTextW(item, widen(state.text).c_str());
      break;
  }
  shown.text = state.text;
}

// The log only grows: its new text is appended, so that a long log is not
// set again on every line, and the box stays at its last line. A long text
// goes in a part at a time, the rest on the window's next turns, so that no
// append holds the window thread (the box lays out every line it takes).
void DialogView::apply_log(int id, HWND item, const std::string& text, Shown& shown) {
  if (text == shown.text) return;
  const bool grows = text.size() > shown.text.size() && text.compare(0, shown.text.size(), shown.text) == 0 &&
                     static_cast<size_t>(GetWindowTextLengthW(item)) == shown.wide_length;
  const size_t from = grows ? shown.text.size() : 0;
  const size_t upto = log_part_end(text, from);
  change_undrawn(item, [&] {
    if (!grows) {
      SetWindowTextW(item, L"");
      shown.wide_length = 0;
    }
    // Only the new text is converted: a long log costs no more per line.
    std::wstring added = with_crlf(std::string_view(text).substr(from, upto - from));
    // A line end split between two appends is one "\r\n" already.
    if (from > 0 && text[from - 1] == '\r' && text[from] == '\n') added.erase(0, 1);
    const auto end = static_cast<WPARAM>(shown.wide_length);
    SendMessageW(item, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(item, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    shown.wide_length += added.size();
    const LRESULT lines = SendMessageW(item, EM_GETLINECOUNT, 0, 0);
    SendMessageW(item, EM_LINESCROLL, 0, lines);
  });
  shown.text = text.substr(0, upto);
  if (upto < text.size() && !shown.log_pending) {
    shown.log_pending = true;
    PostMessageW(hwnd_, kLogMessage, static_cast<WPARAM>(id), 0);
  }
}

void DialogView::apply_list_box(HWND item, const ui::Control& state, Shown& shown, bool combo) {
  const std::vector<std::string> rows = first_cells(state);
  std::vector<std::vector<std::string>> as_rows;
  for (const std::string& row : rows) as_rows.push_back({row});
  if (shown.rows != as_rows) {
    SendMessageW(item, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (const std::string& row : rows) {
      SendMessageW(item, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(row).c_str()));
    }
    shown.rows = std::move(as_rows);
    shown.selected = -2;
  }
  const LRESULT current = SendMessageW(item, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  if (current != state.selected_row || shown.selected != state.selected_row) {
    SendMessageW(item, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(state.selected_row), 0);
    shown.selected = state.selected_row;
  }
}

void DialogView::apply_list_view(int id, HWND item, const ui::Control& state, Shown& shown) {
  (void)id;
  if (shown.columns != state.columns.size()) {
    while (SendMessageW(item, LVM_DELETECOLUMN, 0, 0) != FALSE) {
    }
    RECT client{};
    GetClientRect(item, &client);
    const int even = state.columns.empty() ? 0 : (client.right - client.left) / static_cast<int>(state.columns.size());
    for (size_t i = 0; i < state.columns.size(); ++i) {
      std::wstring title = widen(state.columns[i]);
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      column.fmt = LVCFMT_LEFT;
      column.cx = i < hooks_.list.widths.size() ? hooks_.list.widths[i] : even;
      column.pszText = title.data();
      SendMessageW(item, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    shown.columns = state.columns.size();
  }
  if (shown.rows.size() != state.rows.size()) {
    SendMessageW(item, LVM_DELETEALLITEMS, 0, 0);
    shown.rows.clear();
    shown.selected = -2;
    for (size_t row = 0; row < state.rows.size(); ++row) {
      LVITEMW entry{};
      entry.mask = LVIF_TEXT;
      entry.iItem = static_cast<int>(row);
      std::wstring empty;
      entry.pszText = empty.data();
      SendMessageW(item, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&entry));
      shown.rows.emplace_back();
    }
  }
  for (size_t row = 0; row < state.rows.size(); ++row) {
    const auto& cells = state.rows[row];
    auto& was = shown.rows[row];
    for (size_t column = 0; column < std::max(cells.size(), was.size()); ++column) {
      const std::string wanted = column < cells.size() ? cells[column] : std::string();
      const std::string had = column < was.size() ? was[column] : std::string();
      if (wanted == had && column < was.size()) continue;
      std::wstring text = widen(wanted);
      LVITEMW entry{};
      entry.iSubItem = static_cast<int>(column);
      entry.pszText = text.data();
      SendMessageW(item, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&entry));
    }
    was = cells;
  }
  if (shown.selected != state.selected_row) {
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(item, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    if (state.selected_row >= 0) {
      LVITEMW select{};
      select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      select.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(item, LVM_SETITEMSTATE, static_cast<WPARAM>(state.selected_row), reinterpret_cast<LPARAM>(&select));
      SendMessageW(item, LVM_ENSUREVISIBLE, static_cast<WPARAM>(state.selected_row), FALSE);
    }
    shown.selected = state.selected_row;
  }
}

INT_PTR DialogView::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (is_query(message) && hooks_.query) {
    if (std::optional<LRESULT> answer = hooks_.query(message)) {
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, *answer);
      return TRUE;
    }
    return FALSE;
  }
  switch (message) {
    case kRefreshMessage:
      refresh(static_cast<int>(wparam));
      return TRUE;
    case kLogMessage:
      shown_[static_cast<int>(wparam)].log_pending = false;
      refresh(static_cast<int>(wparam));
      return TRUE;
    case kFocusMessage:
      if (HWND item = GetDlgItem(hwnd_, static_cast<int>(wparam))) SetFocus(item);
      return TRUE;
    case WM_COMMAND:
      return on_command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)) ? TRUE : FALSE;
    case WM_NOTIFY:
      return on_notify(*reinterpret_cast<NMHDR*>(lparam)) ? TRUE : FALSE;
    case WM_DRAWITEM:
      on_draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return on_colour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), false);
    case WM_CTLCOLOREDIT:
      return on_colour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), true);
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && hooks_.activated) {
        // After the dialog's own focus handling of the activation.
        PostMessageW(hwnd_, kFocusMessage, static_cast<WPARAM>(hooks_.activated()), 0);
      }
      return FALSE;
    case WM_CLOSE:
      close_as_operator();
      return TRUE;
    default:
      return FALSE;
  }
}

bool DialogView::on_command(int id, int code, HWND item) {
  if (mirroring_ || item == nullptr || layouts_.count(id) == 0) return false;
  const ControlKind kind = kind_of(id);
  switch (kind) {
    case ControlKind::kButton:
      if (code == BN_CLICKED) command(id);
      return true;
    case ControlKind::kCheckBox:
    case ControlKind::kRadio:
      if (code != BN_CLICKED) return true;
      window_.set_checked(id, kind == ControlKind::kRadio || SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED);
      command(id);
      return true;
    case ControlKind::kEdit:
      if (code != EN_CHANGE) return true;
      window_.set_text(id, narrow(window_text(item)));
      command(id);
      return true;
    case ControlKind::kListBox:
      if (code != LBN_SELCHANGE) return true;
      window_.select_row(id, static_cast<int>(SendMessageW(item, LB_GETCURSEL, 0, 0)));
      command(id);
      return true;
    case ControlKind::kComboBox:
      if (code != CBN_SELCHANGE) return true;
      window_.select_row(id, static_cast<int>(SendMessageW(item, CB_GETCURSEL, 0, 0)));
      command(id);
      return true;
    default:
      return false;
  }
}

bool DialogView::on_notify(NMHDR& header) {
  const int id = static_cast<int>(header.idFrom);
  if (kind_of(id) != ControlKind::kEditList) return false;
  if (header.code == NM_CUSTOMDRAW && (hooks_.list.row_colour || hooks_.list.progress_column >= 0)) {
    SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, on_list_draw(reinterpret_cast<NMLVCUSTOMDRAW&>(header)));
    return true;
  }
  if (mirroring_) return false;
  if (hooks_.end_cell_edit && header.code == NM_CLICK) {
    const auto& click = reinterpret_cast<const NMITEMACTIVATE&>(header);
    open_cell_editor(header.hwndFrom, click.iItem, click.iSubItem);
    return true;
  }
  if (hooks_.delete_key && header.code == LVN_KEYDOWN &&
      reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_DELETE && editor_.hwnd == nullptr) {
    hooks_.delete_key();
    return true;
  }
  if (header.code != LVN_ITEMCHANGED) return false;
  const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
  const bool selected_now = (change.uNewState & LVIS_SELECTED) != 0 && (change.uOldState & LVIS_SELECTED) == 0;
  if (!selected_now || change.iItem < 0) return false;
  shown_[id].selected = change.iItem;
  window_.select_row(id, change.iItem);
  command(id);
  return true;
}

HFONT DialogView::list_font(HWND list) const {
  auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
  return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Each row in the colour of its state, whether selected or not; the
// progress column as a bar while the row shows one.
LRESULT DialogView::on_list_draw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED | CDIS_FOCUS);
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const int row = static_cast<int>(draw.nmcd.dwItemSpec);
      const std::optional<COLORREF> background = hooks_.list.row_colour ? hooks_.list.row_colour(row) : std::nullopt;
      draw.clrTextBk = background.value_or(GetSysColor(COLOR_WINDOW));
      draw.clrText = RGB(0, 0, 0);
      if (draw.iSubItem == hooks_.list.progress_column && hooks_.list.shows_progress &&
          hooks_.list.shows_progress(row)) {
        paint_bar(draw, draw.clrTextBk);
        return CDRF_SKIPDEFAULT;
      }
      // A font chosen for one cell stays for the next: every cell sets its own.
      const bool emphasised = hooks_.list.emphasised && hooks_.list.emphasised(row, draw.iSubItem);
      SelectObject(draw.nmcd.hdc, emphasised ? big_font_ : list_font(draw.nmcd.hdr.hwndFrom));
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

void DialogView::paint_bar(NMLVCUSTOMDRAW& draw, COLORREF background) {
  const int row = static_cast<int>(draw.nmcd.dwItemSpec);
  RECT cell{};
  cell.top = draw.iSubItem;
  cell.left = LVIR_BOUNDS;
  SendMessageW(draw.nmcd.hdr.hwndFrom, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  HBRUSH back = CreateSolidBrush(background);
  FillRect(draw.nmcd.hdc, &cell, back);
  DeleteObject(back);
  const std::string text = window_.cell(draw.nmcd.hdr.idFrom, row, draw.iSubItem);
  const int percent = std::clamp(std::atoi(text.c_str()), 0, 100);
  RECT bar = cell;
  InflateRect(&bar, -2, -2);
  FrameRect(draw.nmcd.hdc, &bar, GetSysColorBrush(COLOR_GRAYTEXT));
  RECT filled = bar;
  InflateRect(&filled, -1, -1);
  filled.right = filled.left + (filled.right - filled.left) * percent / 100;
  HBRUSH ink = CreateSolidBrush(RGB(31, 111, 208));
  FillRect(draw.nmcd.hdc, &filled, ink);
  DeleteObject(ink);
  // The bar says its figure; the rest of the text is what the bar draws.
  const std::wstring shown = std::to_wstring(percent) + L"%";
  SetBkMode(draw.nmcd.hdc, TRANSPARENT);
  SetTextColor(draw.nmcd.hdc, RGB(0, 0, 0));
  DrawTextW(draw.nmcd.hdc, shown.c_str(), static_cast<int>(shown.size()), &bar,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DialogView::on_draw_item(const DRAWITEMSTRUCT& item) {
  const int id = static_cast<int>(item.CtlID);
  const ui::Control* state = window_.find(id);
  const ui::Control& shown = state != nullptr ? *state : kUntouched;
  if (previews_ && id == hooks_.previews.control) {
    previews_->paint(item.hDC, item.rcItem);
    return;
  }
  if (kind_of(id) == ControlKind::kStatusPicture) {
    paint_status_picture(item.hDC, item.rcItem, shown.picture, with_crlf(shown.text));
    return;
  }
  // A window's own widget (the camera count): its text, large, centred.
  RECT area = item.rcItem;
  FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, colour(shown.text_color));
  HGDIOBJ old = SelectObject(item.hDC, count_font_);
  const std::wstring text = widen(shown.text);
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(item.hDC, old);
}

INT_PTR DialogView::on_colour(HDC dc, HWND item, bool edit) {
  const ui::Control* state = window_.find(GetDlgCtrlID(item));
  if (state == nullptr || state->text_color == ui::Rgb{}) return FALSE;
  SetTextColor(dc, colour(state->text_color));
  const int background = edit ? COLOR_WINDOW : COLOR_BTNFACE;
  SetBkColor(dc, GetSysColor(background));
  return reinterpret_cast<INT_PTR>(GetSysColorBrush(background));
}

// The editor over one cell, a child of the list with the list's font: Enter
// and leaving store its text, Esc discards it; it widens while its text
// grows, up to the list's right edge. Clicking below the last row opens none.
void DialogView::open_cell_editor(HWND list, int row, int column) {
  close_cell_editor(false);
  if (GetFocus() != list) SetFocus(list);
  if (row < 0 || SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), TRUE) == FALSE) return;
  RECT cell{};
  cell.top = column;
  cell.left = LVIR_BOUNDS;
  SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  RECT client{};
  GetClientRect(list, &client);
  if (cell.left < client.left || cell.left > client.right) {
    SendMessageW(list, LVM_SCROLL, static_cast<WPARAM>(cell.left), 0);
    SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  }
  const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
  const int right = std::min<int>(cell.left + width, client.right);
  LVCOLUMNW format{};
  format.mask = LVCF_FMT;
  SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format));
  const DWORD align = (format.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? ES_RIGHT
                      : (format.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? ES_CENTER
                                                                           : ES_LEFT;
  constexpr int kEditorId = 4660;
  const std::wstring text = widen(window_.cell(GetDlgCtrlID(list), row, column));
  HWND editor =
      CreateWindowExW(0, L"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | align, cell.left,
                      cell.top, right - cell.left, cell.bottom - cell.top, list,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorId)), GetModuleHandleW(nullptr), nullptr);
  if (editor == nullptr) return;
  SendMessageW(editor, WM_SETFONT, SendMessageW(list, WM_GETFONT, 0, 0), FALSE);
  editor_ = {editor, list, row, column, static_cast<int>(client.right)};
  SetWindowSubclass(editor, cell_editor_proc, 0, reinterpret_cast<DWORD_PTR>(this));
  SetFocus(editor);
  SendMessageW(editor, EM_SETSEL, 0, 0);
  SendMessageW(editor, EM_SCROLLCARET, 0, 0);
}

void DialogView::close_cell_editor(bool cancelled) {
  if (editor_.hwnd == nullptr) return;
  const CellEditor closing = editor_;
  editor_ = {};
  std::optional<std::string> text;
  if (!cancelled) text = narrow(window_text(closing.hwnd));
  RemoveWindowSubclass(closing.hwnd, cell_editor_proc, 0);
  DestroyWindow(closing.hwnd);
  if (hooks_.end_cell_edit && !window_.ended()) hooks_.end_cell_edit(closing.row, closing.column, text);
}

LRESULT CALLBACK DialogView::cell_editor_proc(HWND editor, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                              DWORD_PTR context) {
  auto* view = reinterpret_cast<DialogView*>(context);
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DefSubclassProc(editor, message, wparam, lparam);
    case WM_KEYDOWN:
      if (wparam == VK_RETURN || wparam == VK_ESCAPE) {
        HWND list = view->editor_.list;
        view->close_cell_editor(wparam == VK_ESCAPE);
        SetFocus(list);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wparam == VK_RETURN || wparam == VK_ESCAPE) return 0;
      {
        const LRESULT result = DefSubclassProc(editor, message, wparam, lparam);
        // Widen to the whole text, up to the list's right edge.
        const std::wstring text = window_text(editor);
        HDC dc = GetDC(editor);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(editor, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(editor, dc);
        RECT box{};
        GetWindowRect(editor, &box);
        MapWindowPoints(nullptr, GetParent(editor), reinterpret_cast<POINT*>(&box), 2);
        const int wanted = std::min<int>(size.cx + 5 + 4, view->editor_.right_edge - box.left);
        if (wanted > box.right - box.left) {
          SetWindowPos(editor, nullptr, 0, 0, wanted, box.bottom - box.top, SWP_NOMOVE | SWP_NOZORDER);
        }
        return result;
      }
    case WM_KILLFOCUS:
      view->close_cell_editor(false);
      return 0;
    default:
      break;
  }
  return DefSubclassProc(editor, message, wparam, lparam);
}

bool DialogView::pre_translate(MSG& message) {
  if (hwnd_ == nullptr || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) return false;
  // The cell editor takes Enter, Esc and Delete itself.
  if (editor_.hwnd != nullptr && message.hwnd == editor_.hwnd) return false;
  if (message.message == WM_KEYDOWN) {
    const int key = static_cast<int>(message.wParam);
    if (hooks_.key && hooks_.key(key)) return true;
    // Enter never presses a button behind the operator's back; Esc closes
    // the window as its close button does.
    if (key == VK_RETURN) return true;
    if (key == VK_ESCAPE) {
      close_as_operator();
      return true;
    }
  }
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

void DialogView::command(int id) {
  if (window_.ended()) return;
  controller_.on_command(window_, id);
}

void DialogView::close_as_operator() {
  if (!window_.ended()) controller_.on_close(window_);
}

}  // namespace burnbox::gui::win32
