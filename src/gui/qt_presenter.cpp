/*
 * Gives each opened controller window a Qt view and keeps these views in a stack, the newest last.
 * Opening picks a layout and hooks by the controller's type, builds the view over the current top
 * one and posts its showing to the window's own loop; closing removes it again. Preview notices
 * take a separate path: they are merged into one queued call, which then reaches every open view.
 */
#include "gui/qt_presenter.h"

#include <QMetaObject>
#include <algorithm>

#include "camera/preview_notice.h"
#include "definitions/custom_flash_dialog.h"
#include "gui/multi_window_hooks.h"
#include "multi/multi_window.h"
#include "multi/port_setting_dialog.h"
#include "rules/string_rule_dialog.h"
#include "single/single_window.h"
#include "toolconfig/device_set_list.h"
#include "toolconfig/tool_config_dialog.h"

namespace burnbox::gui {
namespace {

struct Choice {
  const DialogLayout* layout = nullptr;
  ViewHooks hooks;
};

// Tries the known controller types in turn; an unknown one leaves the layout null. The hooks
// capture raw pointers to the controller, and some to the window, so both must outlive the view
// that receives them.
Choice choose(ui::Window& window, ui::Controller& controller) {
  Choice choice;
  if (auto* single = dynamic_cast<single::SingleWindow*>(&controller)) {
    choice.layout = &single_window_layout();
    choice.hooks.key = [single](int key) { return single->on_key(key); };
    choice.hooks.activated = [single] {
      single->on_activate();
      return single->focused_control();
    };
    choice.hooks.preview = [single] { return single->preview(); };
    choice.hooks.hidden = [single] { return single->keeps_window_hidden(); };
  } else if (auto* config = dynamic_cast<toolconfig::ToolConfigDialog*>(&controller)) {
    choice.layout = &tool_config_layout();
    choice.hooks.end_cell_edit = [config, &window](int row, int column, const std::optional<std::string>& text) {
      config->end_cell_edit(window, row, column, text);
    };
    choice.hooks.delete_key = [config, &window] { config->delete_key(window); };
    for (const toolconfig::DeviceSetColumn& column : toolconfig::kDeviceSetColumns) {
      choice.hooks.column_widths.push_back(column.width);
    }
  } else if (dynamic_cast<rules::StringRuleDialog*>(&controller) != nullptr) {
    choice.layout = &string_rule_layout();
  } else if (dynamic_cast<definitions::CustomFlashDialog*>(&controller) != nullptr) {
    choice.layout = &custom_flash_layout();
  } else if (auto* multi_window = dynamic_cast<multi::MultiWindow*>(&controller)) {
    choice.layout = &multi_window_layout();
    choice.hooks = multi_window_hooks(*multi_window, window);
  } else if (dynamic_cast<multi::PortSettingDialog*>(&controller) != nullptr) {
    choice.layout = &port_setting_layout();
    choice.hooks = port_setting_hooks();
  }
  return choice;
}

}  // namespace

QtPresenter::QtPresenter() {
  camera::set_preview_listener([this] {
    // Frames come faster than a window draws: one redraw waits at a time.
    if (preview_pending_.exchange(true)) return;
    // The queued connection runs the redraw later on the thread of context_, whichever thread gave
    // the notice.
    QMetaObject::invokeMethod(
        &context_, [this] { preview_changed(); }, Qt::QueuedConnection);
  });
}

// The listener captures this, so it must not stay registered after the presenter is gone.
QtPresenter::~QtPresenter() { camera::set_preview_listener({}); }

void QtPresenter::opened(ui::Window& window, ui::Controller& controller) {
  Choice choice = choose(window, controller);
  if (choice.layout == nullptr) return;
  // Taken before the new view is added, so this is the window that was on top until now. The first
  // window has no parent and stays non-modal.
  QWidget* parent = top_view();
  auto view = std::make_unique<WindowView>(window, controller, *choice.layout, std::move(choice.hooks), parent);
  if (parent != nullptr) view->setWindowModality(Qt::ApplicationModal);
  open_.push_back({&window, std::move(view)});
  // Shown once the controller's initialisation is over (it decides whether
  // the window stays hidden), when its loop runs again.
  window.post([this, opened = &window] { show(opened); });
}

void QtPresenter::show(const ui::Window* window) {
  // The window may have ended meanwhile: it is only compared, never used.
  auto it = std::find_if(open_.begin(), open_.end(), [window](const Open& open) { return open.window == window; });
  if (it == open_.end() || it->view->keeps_hidden()) return;
  WindowView* view = it->view.get();
  view->show();
  view->raise();
  view->activateWindow();
}

void QtPresenter::closed(ui::Window& window) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->window != &window) continue;
    it->view->hide();
    // Destroys the view and invalidates the iterator, so the loop must end here.
    open_.erase(it);
    return;
  }
}

WindowView* QtPresenter::top_view() const { return open_.empty() ? nullptr : open_.back().view.get(); }

// Gives null for a window that was never given a view or has already closed.
WindowView* QtPresenter::view_of(const ui::Window& window) const {
  for (const Open& open : open_) {
    if (open.window == &window) return open.view.get();
  }
  return nullptr;
}

void QtPresenter::preview_changed() {
  // Cleared before the views are told, so a notice that arrives during the redraw queues another
  // one instead of being lost.
  preview_pending_ = false;
  for (const Open& open : open_) open.view->preview_changed();
}

}  // namespace burnbox::gui
