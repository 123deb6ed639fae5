#include "gui/window_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QThread>

#include "camera/capture_preview.h"
#include "gui/edit_list.h"
#include "gui/keyboard.h"
#include "gui/status_picture.h"

namespace burnbox::gui {
namespace {

// Drawn for a placed control when the window holds no state under its id.
const ui::Control kUntouched;

// With carriage returns removed, "a\r\nb" becomes "a\nb". QPlainTextEdit hands its text back with
// plain line feeds, so if '\r' were kept, the comparison in apply_text() would find a difference
// on every refresh.
QString qt_text(const std::string& text) {
  QString out = QString::fromStdString(text);
  out.remove('\r');
  return out;
}

// For these kinds the text names the control, so apply_text() also makes it the accessible name.
// For the other kinds the text is content, and the name given in build() stays.
bool has_caption(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadio:
    case ControlKind::kLabel:
    case ControlKind::kBigLabel:
    case ControlKind::kGroupBox:
      return true;
    default:
      return false;
  }
}

QColor qt_colour(ui::Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

// The text of each row's first cell: what a list or combo box shows.
QStringList first_cells(const ui::Control& state) {
  QStringList rows;
  // An empty row still yields an entry, so that list positions keep matching selected_row.
  for (const auto& row : state.rows) rows << (row.empty() ? QString() : QString::fromStdString(row[0]));
  return rows;
}

// Sets both roles because labels draw with WindowText while edits and lists draw with Text.
// Setting a palette makes Qt notify and repaint the widget, so an unchanged colour returns early.
void apply_ink(QWidget* widget, ui::Rgb text_colour) {
  QPalette palette = widget->palette();
  const QColor ink = qt_colour(text_colour);
  if (palette.color(QPalette::WindowText) == ink && palette.color(QPalette::Text) == ink) return;
  palette.setColor(QPalette::WindowText, ink);
  palette.setColor(QPalette::Text, ink);
  widget->setPalette(palette);
}

void apply_progress(QProgressBar* bar, const ui::Control& state) {
  // QProgressBar ignores a value outside its range and would keep the old one, so 130 is brought
  // down to 100 first.
  bar->setValue(std::clamp(state.progress, 0, 100));
  const QColor back = qt_colour(state.background_color);
  // A style sheet is costly to apply: only when the colour changes.
  if (bar->property("background").value<QColor>() == back) return;
  // The dynamic property remembers the last colour applied. Before the first call it is unset and
  // reads as an invalid colour, which differs from a real one, so the style sheet is set then.
  bar->setProperty("background", back);
  bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: 1px solid #777; "
                                    "text-align: center; color: black; font-weight: bold; }"
                                    "QProgressBar::chunk { background-color: #1f6fd0; }")
                         .arg(back.name()));
}

}  // namespace

// The window, controller and layout are held by reference and must outlive the view; layouts_ also
// points into the layout's controls. The callback is registered last, because refresh() needs the
// maps that build() fills.
WindowView::WindowView(ui::Window& window, ui::Controller& controller, const DialogLayout& layout, ViewHooks hooks,
                       QWidget* parent)
    : QDialog(parent), window_(window), controller_(controller), layout_(layout), hooks_(std::move(hooks)) {
  // The object name keeps the layout's caption for good: refresh() returns to it when the window's
  // title is empty. The length is passed along because a string view need not end in a null.
  setObjectName(QString::fromUtf8(layout.caption.data(), static_cast<qsizetype>(layout.caption.size())));
  setWindowTitle(objectName());
  setAccessibleName(objectName());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  QFont font(QString::fromUtf8(layout.font_family.data(), static_cast<qsizetype>(layout.font_family.size())),
             layout.font_points);
  setFont(font);
  const QFontMetrics metrics(font);
  // A horizontal dialog unit is a quarter of the average character width, a vertical one an eighth
  // of the font height. A font 6 pixels wide and 16 high gives 1.5 and 2.0. Both must be set
  // before the first call of to_pixels().
  unit_x_ = metrics.averageCharWidth() / 4.0;
  unit_y_ = metrics.height() / 8.0;
  setFixedSize(to_pixels(0, 0, layout.width, layout.height).size());
  seed_from_resource();
  build();
  refresh_all();
  window_.set_view([this](int id) { refresh(id); });
}

// The callback captures this view, so it is taken back before the members go. The pop-up preview
// has no parent widget to delete it, so the view does.
WindowView::~WindowView() {
  window_.set_view({});
  delete popup_preview_;
}

// Adding 0.5 before the cut to an integer rounds positive values to the nearest pixel: 7 units at
// 1.5 make 10.5, which becomes 11. Position and size are rounded separately.
QRect WindowView::to_pixels(int x, int y, int width, int height) const {
  return QRect(static_cast<int>(x * unit_x_ + 0.5), static_cast<int>(y * unit_y_ + 0.5),
               static_cast<int>(width * unit_x_ + 0.5), static_cast<int>(height * unit_y_ + 0.5));
}

// Before the controller's first handler the controls hold what the dialog
// resource gives them: their captions, hidden and disabled states.
void WindowView::seed_from_resource() {
  for (const ControlLayout& control : layout_.controls) {
    // State that the window already holds wins over the layout, so attaching a view doesn't undo
    // what was set before. Controls without an id have no state and keep the caption make_widget()
    // gives them.
    if (control.id == kNoId || window_.find(control.id) != nullptr) continue;
    ui::Control& state = window_.control(control.id);
    state.text = std::string(control.caption);
    state.visible = !control.hidden;
    state.enabled = !control.disabled;
  }
}

void WindowView::build() {
  for (const ControlLayout& control : layout_.controls) {
    QWidget* widget = make_widget(control);
    widget->setGeometry(to_pixels(control.x, control.y, control.width, control.height));
    // An edit or a list has no caption, so its purpose text serves as its accessible name.
    const std::string_view name = control.caption.empty() ? control.purpose : control.caption;
    widget->setAccessibleName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).remove('\n'));
    // The view sees each control's events before the control does, which is how eventFilter() can
    // swallow keys.
    widget->installEventFilter(this);
    // Boxes go behind their siblings, so that they cannot cover or take the clicks of controls
    // created before them.
    if (control.kind == ControlKind::kGroupBox || control.kind == ControlKind::kFrame) widget->lower();
    // A control without an id is placed and filtered for keys, but it is in neither map: it is
    // never refreshed and its input is not connected.
    if (control.id == kNoId) continue;
    widget->setObjectName(QString::number(control.id));
    widgets_[control.id] = widget;
    // Both maps are filled together, so an id found in widgets_ is also in layouts_. The pointer
    // refers to the layout's own element, not a copy.
    layouts_[control.id] = &control;
    connect_input(control, widget);
  }
}

// The widgets made here get the view as parent, and Qt deletes them with it. The class chosen for
// a kind must agree with the static casts in connect_input() and apply(), which go by kind alone.
QWidget* WindowView::make_widget(const ControlLayout& control) {
  const QString caption = QString::fromUtf8(control.caption.data(), static_cast<qsizetype>(control.caption.size()));
  switch (control.kind) {
    case ControlKind::kButton: {
      auto* button = new QPushButton(caption, this);
      // Enter never presses a button behind the operator's back.
      button->setAutoDefault(false);
      return button;
    }
    case ControlKind::kCheckBox:
      return new QCheckBox(caption, this);
    case ControlKind::kRadio: {
      auto* radio = new QRadioButton(caption, this);
      // The controller decides which of a pair is set.
      radio->setAutoExclusive(false);
      return radio;
    }
    case ControlKind::kEdit:
      return new QLineEdit(this);
    case ControlKind::kReadOnlyEdit: {
      auto* edit = new QLineEdit(this);
      edit->setReadOnly(true);
      return edit;
    }
    case ControlKind::kLog:
    case ControlKind::kMultiLineText: {
      auto* text = new QPlainTextEdit(this);
      text->setReadOnly(true);
      text->setLineWrapMode(QPlainTextEdit::NoWrap);
      return text;
    }
    case ControlKind::kLabel: {
      auto* label = new QLabel(caption, this);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      return label;
    }
    case ControlKind::kBigLabel: {
      auto* label = new QLabel(caption, this);
      QFont big = font();
      big.setBold(true);
      // Scales the view's own font, which the constructor sets before build(): 10 points become
      // 12.
      big.setPointSizeF(big.pointSizeF() * 1.2);
      label->setFont(big);
      label->setAlignment(Qt::AlignCenter);
      label->setFrameShape(QFrame::StyledPanel);
      return label;
    }
    case ControlKind::kGroupBox:
      return new QGroupBox(caption, this);
    case ControlKind::kFrame:
      return new QGroupBox(this);
    case ControlKind::kListBox:
      return new QListWidget(this);
    case ControlKind::kComboBox:
      return new QComboBox(this);
    case ControlKind::kEditList:
      return new EditList(this);
    case ControlKind::kProgress: {
      auto* bar = new QProgressBar(this);
      bar->setRange(0, 100);
      bar->setTextVisible(true);
      return bar;
    }
    case ControlKind::kStatusPicture:
      return new StatusPicture(this);
    case ControlKind::kPreviewFrame:
      // Without a preview hook the frame gets a source that returns null, so that it has something
      // to call.
      return new PreviewView(
          hooks_.preview ? hooks_.preview : [] { return nullptr; }, this);
    case ControlKind::kCustom:
      if (hooks_.custom.make) return hooks_.custom.make(control, this);
      break;
  }
  // Reached by a custom control with no `make` hook: an empty widget still takes its place, and
  // build() can treat it like the others.
  return new QWidget(this);
}

// Each handler captures the id by value, as it outlives this call.
void WindowView::connect_input(const ControlLayout& control, QWidget* widget) {
  const int id = control.id;
  switch (control.kind) {
    case ControlKind::kButton:
      connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this, [this, id] { command(id); });
      break;
    case ControlKind::kCheckBox:
    case ControlKind::kRadio:
      connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, this, [this, id, control](bool on) {
        if (mirroring_) return;
        // With auto-exclusion off, clicking a radio that is already set would switch it off and
        // report false. The window is told true instead, so choosing the same radio twice leaves
        // it chosen.
        window_.set_checked(id, control.kind == ControlKind::kRadio ? true : on);
        command(id);
      });
      break;
    case ControlKind::kEdit:
      // textEdited fires for the operator's typing and not for setText(), unlike textChanged.
      connect(static_cast<QLineEdit*>(widget), &QLineEdit::textEdited, this, [this, id](const QString& text) {
        if (mirroring_) return;
        window_.set_text(id, text.toStdString());
        command(id);
      });
      break;
    case ControlKind::kListBox:
      // currentRowChanged also fires when code changes the list, for instance on clear(), so the
      // mirroring_ check matters here. The row is -1 when no row is current.
      connect(static_cast<QListWidget*>(widget), &QListWidget::currentRowChanged, this, [this, id](int row) {
        if (mirroring_) return;
        window_.select_row(id, row);
        command(id);
      });
      break;
    case ControlKind::kComboBox:
      // `activated` comes only from the operator's choice, not from setCurrentIndex(), so no
      // mirroring_ check is needed. It also fires when the same entry is picked again.
      connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this, [this, id](int row) {
        window_.select_row(id, row);
        command(id);
      });
      break;
    case ControlKind::kEditList: {
      auto* list = static_cast<EditList*>(widget);
      // The end of an edit and the Delete key go straight to the window's hooks, since they carry
      // more than a control id. Only a selection takes the usual way through the window state and
      // command().
      list->set_handlers({.end_edit =
                              [this](int row, int column, const std::optional<std::string>& text) {
                                if (hooks_.end_cell_edit) hooks_.end_cell_edit(row, column, text);
                              },
                          .delete_key =
                              [this] {
                                if (hooks_.delete_key) hooks_.delete_key();
                              },
                          .select =
                              [this, id](int row) {
                                if (mirroring_) return;
                                window_.select_row(id, row);
                                command(id);
                              }});
      break;
    }
    default:
      break;
  }
}

// Once the window has ended, signals that its widgets still send no longer reach the controller.
void WindowView::command(int id) {
  if (window_.ended()) return;
  controller_.on_command(window_, id);
}

QWidget* WindowView::control_widget(int id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second;
}

void WindowView::refresh_all() {
  refresh(ui::Window::kTitle);
  for (const auto& [id, widget] : widgets_) refresh(id);
}

void WindowView::refresh(int id) {
  // Widgets live on the UI thread; a change made elsewhere is drawn there.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, id] { refresh(id); }, Qt::QueuedConnection);
    return;
  }
  if (id == ui::Window::kTitle) {
    const std::string& title = window_.title();
    setWindowTitle(title.empty() ? objectName() : QString::fromStdString(title));
    return;
  }
  auto it = widgets_.find(id);
  const ui::Control* state = window_.find(id);
  if (it == widgets_.end()) {
    if (hooks_.custom.unplaced && state != nullptr) hooks_.custom.unplaced(id, *state);
    return;
  }
  mirroring_ = true;
  apply(*layouts_.at(id), it->second, state != nullptr ? *state : kUntouched);
  mirroring_ = false;
  // Whether the preview frame may show depends on the log's visibility.
  if (layouts_.at(id)->kind == ControlKind::kLog) {
    for (const auto& [frame_id, layout] : layouts_) {
      if (layout->kind == ControlKind::kPreviewFrame) refresh(frame_id);
    }
  }
}

void WindowView::apply(const ControlLayout& control, QWidget* widget, const ui::Control& state) {
  const QSignalBlocker blocker(widget);
  widget->setVisible(state.visible && (control.kind != ControlKind::kPreviewFrame || preview_showing()));
  widget->setEnabled(state.enabled);
  apply_text(control, widget, state);
  if (auto* box = qobject_cast<QAbstractButton*>(widget); box != nullptr && box->isCheckable()) {
    box->setChecked(state.checked);
  }
  apply_ink(widget, state.text_color);
  switch (control.kind) {
    case ControlKind::kProgress:
      apply_progress(static_cast<QProgressBar*>(widget), state);
      break;
    case ControlKind::kStatusPicture:
      static_cast<StatusPicture*>(widget)->set_picture(state.picture);
      static_cast<StatusPicture*>(widget)->set_detail(qt_text(state.text));
      break;
    case ControlKind::kListBox: {
      auto* list = static_cast<QListWidget*>(widget);
      QStringList shown;
      for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
      if (const QStringList rows = first_cells(state); shown != rows) {
        list->clear();
        list->addItems(rows);
      }
      list->setCurrentRow(state.selected_row);
      break;
    }
    case ControlKind::kComboBox: {
      auto* combo = static_cast<QComboBox*>(widget);
      QStringList shown;
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      if (const QStringList rows = first_cells(state); shown != rows) {
        combo->clear();
        combo->addItems(rows);
      }
      combo->setCurrentIndex(state.selected_row);
      break;
    }
    case ControlKind::kEditList: {
      auto* list = static_cast<EditList*>(widget);
      if (list->columnCount() != static_cast<int>(state.columns.size())) {
        list->set_columns(state.columns, hooks_.column_widths);
      }
      list->set_rows(state.rows, state.selected_row);
      break;
    }
    case ControlKind::kPreviewFrame:
      static_cast<PreviewView*>(widget)->preview_changed();
      break;
    case ControlKind::kCustom:
      if (hooks_.custom.apply) hooks_.custom.apply(control, widget, state);
      break;
    default:
      break;
  }
}

// The preview frame shows only when there is a picture or a verdict to show,
// and never over a log the window shows: the log is where the operator reads
// what happened.
bool WindowView::preview_showing() const {
  const camera::CapturePreview* preview = hooks_.preview ? hooks_.preview() : nullptr;
  if (preview == nullptr || preview->popup() || (!preview->running() && !preview->verdict().has_value())) return false;
  for (const auto& [id, layout] : layouts_) {
    if (layout->kind == ControlKind::kLog && window_.visible(id)) return false;
  }
  return true;
}

void WindowView::apply_text(const ControlLayout& control, QWidget* widget, const ui::Control& state) {
  // The log branch takes the unconverted text instead, because append_log() compares it with what
  // it stored last time.
  const QString text = qt_text(state.text);
  if (control.kind == ControlKind::kLog) {
    append_log(widget, state.text);
  } else if (control.kind == ControlKind::kMultiLineText) {
    auto* box = static_cast<QPlainTextEdit*>(widget);
    if (box->toPlainText() != text) box->setPlainText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // setText() moves the cursor to the end. While the operator types in the middle of a field,
    // the window already holds the same text, so the field is left alone.
    if (edit->text() != text) edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget); group != nullptr && control.kind != ControlKind::kFrame) {
    group->setTitle(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  }
  if (has_caption(control.kind) && !text.isEmpty()) widget->setAccessibleName(QString(text).remove('\n'));
}

// The log only grows: its new text is appended, so that a long log is not
// laid out again on every line, and the box stays at its last line.
void WindowView::append_log(QWidget* widget, const std::string& text) {
  auto* box = static_cast<QPlainTextEdit*>(widget);
  // The new text must begin with all that is shown. With "a\n" shown, "a\nb\n" appends just "b\n",
  // while a text that begins differently or is shorter replaces the whole content. At first
  // nothing is shown, so any text counts as an extension.
  if (text.size() >= log_shown_.size() && text.compare(0, log_shown_.size(), log_shown_) == 0) {
    if (text.size() > log_shown_.size()) {
      // A cursor of its own leaves the box's cursor, and so the operator's selection, untouched.
      QTextCursor end(box->document());
      end.movePosition(QTextCursor::End);
      end.insertText(qt_text(text.substr(log_shown_.size())));
    }
  } else {
    box->setPlainText(qt_text(text));
  }
  // One string serves the whole view, so a layout can have a single kLog control.
  log_shown_ = text;
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

// The frame goes through the full refresh() rather than a mere redraw, because a preview that
// starts or stops also changes whether the frame is visible.
void WindowView::preview_changed() {
  for (const auto& [id, layout] : layouts_) {
    if (layout->kind == ControlKind::kPreviewFrame) refresh(id);
  }
  update_popup_preview();
  if (hooks_.custom.preview_changed) hooks_.custom.preview_changed();
}

// In pop-up mode the preview has a window of its own, shown while it runs.
void WindowView::update_popup_preview() {
  const camera::CapturePreview* preview = hooks_.preview ? hooks_.preview() : nullptr;
  if (preview == nullptr || !preview->popup()) return;
  if (popup_preview_ == nullptr) {
    // Made on first use and kept from then on; it has no parent, so that it is a top-level window.
    popup_preview_ = new PreviewView(hooks_.preview, nullptr);
    popup_preview_->setObjectName(QStringLiteral("138"));
    popup_preview_->setAccessibleName(QStringLiteral("Preview"));
    popup_preview_->setWindowTitle(QStringLiteral("Preview"));
  }
  const camera::PreviewDialog& dialog = preview->dialog();
  // An empty title leaves the caption that the window already has.
  if (!dialog.title.empty()) popup_preview_->setWindowTitle(QString::fromStdString(dialog.title));
  // A tile dimension of zero or less still gives a window of at least one pixel.
  popup_preview_->resize(std::max(1, preview->tile_width), std::max(1, preview->tile_height));
  popup_preview_->setVisible(dialog.visible);
  popup_preview_->preview_changed();
}

// The event is refused in each case: the title bar's close button only asks the controller, and
// the window stays up until it is taken down elsewhere.
void WindowView::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!window_.ended()) controller_.on_close(window_);
}

// QDialog calls this on Esc. The base version, which would hide the dialog, is deliberately not
// called.
void WindowView::reject() {
  if (!window_.ended()) controller_.on_close(window_);
}

bool WindowView::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && hooks_.activated) {
    const int focus = hooks_.activated();
    // An id without a widget leaves the focus where it is.
    if (QWidget* widget = control_widget(focus)) widget->setFocus(Qt::ActiveWindowFocusReason);
  }
  return QDialog::event(event);
}

bool WindowView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Releases are noted as well as presses, while the hook below is asked about presses only.
    note_key(*key, event->type() == QEvent::KeyPress);
    if (event->type() == QEvent::KeyPress && hooks_.key) {
      const int code = virtual_key(*key);
      // A key with no virtual-key code is never offered to the hook. Returning true ends the event
      // here, so the focused widget doesn't see the key.
      if (code != 0 && hooks_.key(code)) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace burnbox::gui
