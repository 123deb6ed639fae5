#pragma once

// clang-format off
#include "gui/win32/windows_api.h"
// clang-format on

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/win32/win32_loop_driver.h"
#include "gui/win32/win32_presenter.h"
#include "gui_win32/window_stall_meter.h"
#include "support/bench_station.h"
#include "support/scripted_prompter.h"

namespace burnbox::gui::win32::testing {

// A station whose windows are native dialogs on the test's desktop (wine on
// Xvfb): a program folder, a bench, and the presenter and loop driver a
// window's loop gets.
class Win32GuiTest : public burnbox::testing::BenchStationTest {
 protected:
  Win32GuiTest();
  ~Win32GuiTest() override;
  // Fails at once where no window can be made (a desktop without a display).
  void SetUp() override;
  void TearDown() override;

  // Puts the front end on a window's loop. With BURNBOX_WINDOW_STALLS set
  // (to a file, or to "-" for standard output only), the window thread's
  // longest stall is measured for each window of the test and, at the
  // test's end, printed and appended to that file.
  void attach(ui::EventLoop& loop);
  // The sample image (ids 1B40:C123, bcdDevice 0102) with serial SN0042 as
  // NAME in the program folder; made on the build machine, since its maker
  // is a shell script.
  std::filesystem::path sample_image(const std::string& name);
  // Whether a window of the test could not be made; the first time, the test
  // fails saying why, so that it ends rather than wait for a window nobody
  // can see.
  bool window_not_made();

  std::unique_ptr<Win32LoopDriver> driver;
  std::unique_ptr<Win32Presenter> presenter;
  ui::ScriptedPrompter prompter;

 private:
  void keep_stall();
  void report_stalls();

  bool not_made_reported_ = false;
  std::unique_ptr<WindowStallMeter> stall_meter_;
  // Each window's longest stall, in the order the test ran them.
  std::vector<std::string> stalls_;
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

// How long a script may take at most before its window is closed and the
// test fails: generous, since it only ends a test that is stuck.
inline constexpr std::chrono::seconds kScriptLimit{120};

// Why no window can be made on this process's desktop; empty when one can.
std::string desktop_problem();

// A control's text, as a driving program reads it (WM_GETTEXT).
std::string text_of(HWND control);

// Writes a picture of window `hwnd` (its frame included) to NAME.bmp in the
// folder BURNBOX_SCREENSHOTS names; nothing when it is not set.
void screenshot(HWND hwnd, const std::string& name);

}  // namespace burnbox::gui::win32::testing
