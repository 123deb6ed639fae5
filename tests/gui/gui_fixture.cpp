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
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace

GuiTest::GuiTest() {
  ensure_application();
  driver = std::make_unique<QtLoopDriver>();
  presenter = std::make_unique<QtPresenter>();
}

GuiTest::~GuiTest() {
  presenter.reset();
  driver.reset();
}

void GuiTest::sim(std::vector<std::string> args) {
  std::string output;
  ASSERT_EQ(burnbox::testing::run_bench_verb(env.bench(), std::move(args), &output), 0) << output;
}

void GuiTest::plug(int port, const std::string& family) {
  if (!std::filesystem::exists(env.bench() / "bench.txt")) sim({"new"});
  sim({"plug", "--port", std::to_string(port), "--family", family});
}

void GuiTest::settings(const std::string& text) { env.write_file("home/setting.ini", text); }

std::filesystem::path GuiTest::sample_image(const std::string& name, const std::string& serial) {
  const std::filesystem::path out = env.home() / name;
  const std::string command = (burnbox::testing::source_dir() / "data/demo/make-sample-image.sh").string() + " '" +
                              out.string() + "' 1B40 C123 0102 'Burnbox Test' 'Test Camera' '" + serial + "'";
  std::string output;
  EXPECT_EQ(burnbox::testing::run_command(command, &output), 0) << output;
  return out;
}

std::unique_ptr<device::DevicePort> GuiTest::open_port() {
  if (!std::filesystem::exists(env.bench() / "bench.txt")) sim({"new"});
  std::string error;
  std::unique_ptr<device::DevicePort> port = sim::open_bench(env.bench(), error);
  EXPECT_NE(port, nullptr) << error;
  return port;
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
