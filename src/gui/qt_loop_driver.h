#pragma once

#include <QTimer>

#include "ui/event_loop.h"

class QAbstractEventDispatcher;

namespace burnbox::gui {

// Drives the window port's event loop from Qt's: while a controller's loop
// has nothing due, Qt's events are processed (paints, clicks, keys, queued
// calls), and a task posted from a worker wakes Qt's dispatcher. Made and
// used on the thread that owns the QApplication, which is the UI thread.
class QtLoopDriver : public ui::LoopDriver {
 public:
  QtLoopDriver();
  void wait(clock::Duration max_wait) override;
  void wake() override;

 private:
  QAbstractEventDispatcher* dispatcher_;
  // Ends a wait at the loop's next due time when no event comes first.
  QTimer deadline_;
};

}  // namespace burnbox::gui
