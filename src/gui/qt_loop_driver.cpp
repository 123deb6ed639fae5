#include "gui/qt_loop_driver.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace burnbox::gui {
namespace {

// A wait never blocks longer than this, so that a nested Qt loop's state
// (a closed dialog, a quit) is seen soon.
constexpr std::chrono::milliseconds kLongestWait{100};

}  // namespace

QtLoopDriver::QtLoopDriver() : dispatcher_(QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())) {
  deadline_.setSingleShot(true);
  deadline_.setTimerType(Qt::PreciseTimer);
}

void QtLoopDriver::wait(clock::Duration max_wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::min<clock::Duration>(max_wait, kLongestWait));
  if (ms.count() <= 0) {
    dispatcher_->processEvents(QEventLoop::AllEvents);
    return;
  }
  deadline_.start(static_cast<int>(ms.count()));
  dispatcher_->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  deadline_.stop();
}

void QtLoopDriver::wake() { dispatcher_->wakeUp(); }

}  // namespace burnbox::gui
