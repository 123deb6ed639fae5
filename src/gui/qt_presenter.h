#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <vector>

#include "gui/window_view.h"
#include "ui/presenter.h"

namespace burnbox::gui {

// Shows the product's windows with Qt: the single-camera and multi-camera
// windows and the dialogs they open (Tool Config, String Rule, Custom SPI
// Flash, Port Setting), each as a WindowView over its controller, a dialog
// modal over the window that opened it. A window it has no layout for runs
// without a view, as headless. It also carries the previews' notifications
// to the views on the UI thread.
class QtPresenter : public ui::Presenter {
 public:
  QtPresenter();
  ~QtPresenter() override;
  QtPresenter(const QtPresenter&) = delete;
  QtPresenter& operator=(const QtPresenter&) = delete;

  void opened(ui::Window& window, ui::Controller& controller) override;
  void closed(ui::Window& window) override;

  // The view of the newest open window, or of `window`; null when none.
  WindowView* top_view() const;
  WindowView* view_of(const ui::Window& window) const;

 private:
  void preview_changed();
  void show(const ui::Window* window);

  struct Open {
    ui::Window* window;
    std::unique_ptr<WindowView> view;
  };
  std::vector<Open> open_;
  // Queued calls from the previews' threads run in this object's context,
  // and are dropped once the presenter is gone.
  QObject context_;
  std::atomic<bool> preview_pending_{false};
};

}  // namespace burnbox::gui
