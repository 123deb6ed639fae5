#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/device_port.h"
#include "gui/qt_loop_driver.h"
#include "gui/qt_presenter.h"
#include "support/bench_station.h"
#include "support/scripted_prompter.h"

namespace burnbox::gui::testing {

// A station whose windows are drawn by the Qt front end on the offscreen
// platform: a program folder, a bench, and the presenter and loop driver a
// window's loop gets.
class GuiTest : public burnbox::testing::BenchStationTest {
 protected:
  GuiTest();
  ~GuiTest() override;

  // Puts the front end on a window's loop.
  void attach(ui::EventLoop& loop);

  std::unique_ptr<QtLoopDriver> driver;
  std::unique_ptr<QtPresenter> presenter;
  ui::ScriptedPrompter prompter;
};

// Steps run one per check of the watch, each once its condition holds.
struct Script {
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  std::vector<Step> steps;
  size_t next = 0;
  bool operator()() {
    if (next < steps.size() && steps[next].ready()) steps[next++].act();
    return next == steps.size();
  }
};

// Writes a picture of `widget` (and its children) to NAME.png in the folder
// BURNBOX_SCREENSHOTS names; nothing when it is not set.
void screenshot(QWidget& widget, const std::string& name);

// A control's widget in a view, by its id (the object name).
template <typename Widget>
Widget* find(QWidget& view, int id) {
  return view.findChild<Widget*>(QString::number(id));
}

}  // namespace burnbox::gui::testing
