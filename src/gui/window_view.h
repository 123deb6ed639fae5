#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialog_layout.h"
#include "gui/preview_view.h"
#include "ui/window.h"

namespace burnbox::gui {

// The widgets of a window's own kinds (ControlKind::kCustom): made once,
// then redrawn from their control's state after the generic part (text,
// visibility, colours) is applied. Controls that the layout does not place
// (drawn inside such a widget) and preview changes reach them too.
struct CustomWidgets {
  std::function<QWidget*(const ControlLayout& control, QWidget* parent)> make;
  std::function<void(const ControlLayout& control, QWidget* widget, const ui::Control& state)> apply;
  std::function<void(int id, const ui::Control& state)> unplaced;
  std::function<void()> preview_changed;
};

// What a window adds to the generic mirror: its keyboard rules, what it does
// when activated, its preview and its in-place edited list.
struct ViewHooks {
  // A key (Windows virtual-key code: 0x0D Enter, 0x1B Esc, '0'-'9', 'A'-'Z')
  // before the window's own handling; true when it is swallowed.
  std::function<bool(int key)> key;
  // The window became active; returns the id of the control to focus (0 none).
  std::function<int()> activated;
  // The window's camera preview, if it has one.
  PreviewView::Source preview;
  // The in-place edited list: the end of an edit, and Delete with no editor.
  std::function<void(int row, int column, const std::optional<std::string>& text)> end_cell_edit;
  std::function<void()> delete_key;
  std::vector<int> column_widths;  // pixels, of the in-place edited list
  // Asked once the window has initialised: true keeps it off the screen.
  std::function<bool()> hidden;
  CustomWidgets custom;
};

// One window or dialog drawn with Qt widgets: one widget per control of its
// layout, named after the control's id, mirroring the control's state as the
// controller sets it, and handing the operator's clicks, edits, checks,
// selections and keys back to the controller.
class WindowView : public QDialog {
 public:
  WindowView(ui::Window& window, ui::Controller& controller, const DialogLayout& layout, ViewHooks hooks,
             QWidget* parent);
  ~WindowView() override;

  // Redraws the control `id` (ui::Window::kTitle: the caption) from the window.
  void refresh(int id);
  // Every control at once.
  void refresh_all();
  // The window's preview has something new to show.
  void preview_changed();

  QWidget* control_widget(int id) const;
  bool keeps_hidden() const { return hooks_.hidden && hooks_.hidden(); }
  ui::Window& window() { return window_; }
  // Pixels of `dialog_units` across and down, in this window's font.
  QRect to_pixels(int x, int y, int width, int height) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void seed_from_resource();
  void build();
  QWidget* make_widget(const ControlLayout& control);
  void connect_input(const ControlLayout& control, QWidget* widget);
  void command(int id);
  void apply(const ControlLayout& control, QWidget* widget, const ui::Control& state);
  void apply_text(const ControlLayout& control, QWidget* widget, const ui::Control& state);
  void append_log(QWidget* widget, const std::string& text);
  bool preview_showing() const;
  void update_popup_preview();

  ui::Window& window_;
  ui::Controller& controller_;
  const DialogLayout& layout_;
  ViewHooks hooks_;
  double unit_x_ = 1.5, unit_y_ = 1.5;
  std::map<int, QWidget*> widgets_;
  std::map<int, const ControlLayout*> layouts_;
  std::string log_shown_;
  // Set while the mirror writes into widgets, so that the change is not
  // taken for the operator's input.
  bool mirroring_ = false;
  PreviewView* popup_preview_ = nullptr;
};

}  // namespace burnbox::gui
