#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "config/window_settings.h"
#include "flash/flash_type.h"
#include "single/background_flash_read.h"
#include "single/command_line_info.h"
#include "single/download_walk.h"
#include "single/job_runner.h"
#include "single/window_camera.h"
#include "single/window_download_walk.h"
#include "single/window_sequence.h"
#include "single/window_stress_test.h"
#include "ui/window.h"

namespace burnbox::single {

// The Download button of the single-camera window and the dispatch of the
// jobs it starts, one on each tick of the dispatch timer: one job, the
// Download ALL walk, or the stress test. A job whose camera's family 'l'
// flash read beside the window is not over waits for it on a timer.
class WindowDownloadDispatch {
 public:
  // What the dispatch uses of the window.
  struct Window {
    std::function<void(const std::string&)> log;
    // A line of the run's status log.
    std::function<void(const std::string&)> status_line;
    std::function<void(bool, const std::string&)> give_verdict;
    std::function<void(int, const std::string&)> end_process;
    std::function<bool()> ended;
    std::function<WindowCamera*()> selected;
    // Selects list row `row`, read beside the window, then runs the step.
    std::function<void(int, WindowSequence::Step)> select_row_then;
    // The hub ports of the listed cameras that answer.
    std::function<std::vector<HubPort>()> listed_ports;
    // A dump or erase drives the camera from its own thread.
    std::function<bool()> camera_taken;
    std::function<bool()> idle;
  };
  // The window's state the dispatch reads and sets.
  struct WindowState {
    const config::SingleWindowSettings& settings;
    const CommandLineState& command_line;
    flash::FlashType& flash_type;
    flash::FlashType& job_flash_type;
    // The job about to start is the run's last.
    bool& last_device;
  };
  // The parts of the window that run the jobs.
  struct Runners {
    SingleJobRunner& job_runner;
    WindowDownloadWalk& walk;
    WindowStressTest& stress;
    BackgroundFlashRead& flash_head_read;
  };

  WindowDownloadDispatch(Window window, WindowState state, Runners runners)
      : window_(std::move(window)), state_(state), runners_(runners) {}

  void attach(ui::Window& view) { view_ = &view; }

  // The Download button (or the automatic download): cancels a stress test
  // under way, else checks the selected camera and starts dispatching.
  void download();
  // The command line's automatic start: its first dispatch passes the
  // checks of the Download button first.
  void start_for_command_line(uint32_t delay_ms);
  void on_dispatch_timer();
  // The job waits for the family 'l' flash read and goes on after it.
  void continue_job_after_flash_read() { wait_for_flash_info(AfterFlashInfo::kContinueJob); }
  void on_flash_info_timer();

 private:
  enum class AfterFlashInfo { kDownloadAll, kContinueJob };
  void start_dispatch();
  void start_walk();
  void wait_for_flash_info(AfterFlashInfo then);

  Window window_;
  WindowState state_;
  Runners runners_;
  ui::Window* view_ = nullptr;
  // The next dispatch is the command line's automatic start.
  bool command_line_start_ = false;
  AfterFlashInfo after_flash_info_ = AfterFlashInfo::kDownloadAll;
  uint32_t flash_info_polls_ = 0;
  clock::TimePoint flash_info_wait_start_;
};

}  // namespace burnbox::single
