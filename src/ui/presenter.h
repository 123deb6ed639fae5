#pragma once

namespace burnbox::ui {

class Controller;
class Window;

// The front end that draws windows: told when a window starts running its
// controller and when it has ended, so that it can build the window's
// widgets, mirror its controls and hand the operator's input back. Called on
// the UI thread; opened() comes before the controller's on_init, so that
// everything on_init sets is drawn.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void opened(Window& window, Controller& controller) = 0;
  virtual void closed(Window& window) = 0;
};

}  // namespace burnbox::ui
