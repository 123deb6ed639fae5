#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/win32/dialog_view.h"
#include "gui/win32/picture_worker.h"
#include "gui/win32/windows_api.h"
#include "ui/presenter.h"

namespace burnbox::gui::win32 {

// Shows the product's windows as native dialogs: the single-camera window
// and the dialogs it opens, each a DialogView over its controller made from
// its dialog template. A dialog opened over a window disables that window
// until it ends, as a modal dialog does. A window this front end has no
// template for ends at once, with a message naming it, so that its opener
// never waits for a window nobody sees.
class Win32Presenter : public ui::Presenter {
 public:
  Win32Presenter();
  ~Win32Presenter() override;
  Win32Presenter(const Win32Presenter&) = delete;
  Win32Presenter& operator=(const Win32Presenter&) = delete;

  void opened(ui::Window& window, ui::Controller& controller) override;
  void closed(ui::Window& window) override;

  // The view of the newest open window, or of `window`; null when none.
  DialogView* top_view() const;
  DialogView* view_of(const ui::Window& window) const;
  // The window a message box belongs to: the newest shown one.
  HWND owner_window() const;
  // For the loop driver: a dialog's keyboard handling of a queued message.
  bool pre_translate(MSG& message);
  // Why the last window that could not be made was not (the dialog and the
  // system's error); empty while every window was made.
  const std::string& failure() const { return failure_; }

  // Called with every view once it is shown (tests and screenshots watch
  // the dialogs a click opens).
  void set_open_listener(std::function<void(DialogView&)> listener) { open_listener_ = std::move(listener); }

 private:
  void show(const ui::Window* window);
  static LRESULT CALLBACK notice_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  struct Open {
    ui::Window* window;
    std::unique_ptr<DialogView> view;
  };
  std::vector<Open> open_;
  std::function<void(DialogView&)> open_listener_;
  std::string failure_;
  // The previews' news reach the window thread as messages to this window,
  // one waiting at a time of each kind.
  HWND notices_ = nullptr;
  std::atomic<bool> preview_pending_{false};
  std::atomic<bool> pictures_pending_{false};
  std::unique_ptr<PictureWorker> pictures_;
};

}  // namespace burnbox::gui::win32
