/*
 * Sets up the Qt side of the GUI tests: one shared application, and for each test a loop driver
 * and a presenter that attach puts on a window's loop.
 */
#include "gui/gui_fixture.h"

#include <QApplication>
#include <QDir>
#include <cstdlib>

#include "sim/bench_port.h"
#include "support/bench_verb.h"

namespace burnbox::gui::testing {
namespace {

// One application for the whole test program, on the offscreen platform
// unless the environment names another.
void ensure_application() {
  if (QApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace

GuiTest::GuiTest() {
  // Must come first: Qt widgets cannot be created without an application.
  ensure_application();
  driver = std::make_unique<QtLoopDriver>();
  presenter = std::make_unique<QtPresenter>();
}

GuiTest::~GuiTest() {
  // Taken down in reverse order of creation, before the base class ends the station.
  presenter.reset();
  driver.reset();
}

void GuiTest::attach(ui::EventLoop& loop) {
  loop.set_driver(driver.get());
  loop.set_presenter(presenter.get());
}

void screenshot(QWidget& widget, const std::string& name) {
  const char* folder = std::getenv("BURNBOX_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  QDir().mkpath(QString::fromUtf8(folder));
  widget.grab().save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace burnbox::gui::testing
