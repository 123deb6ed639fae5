#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/log_file.h"
#include "single/camera_selection.h"
#include "single/stress_test.h"
#include "single/window_sequence.h"
#include "ui/window.h"

namespace burnbox::single {

// The flash stress test of the single-camera window: its counts and its
// cycle (select the tested camera again, compare its flash with what the
// last download wrote, start the next download), run on the window's
// timers and sequence. The window hands it its ticks and its commands.
class WindowStressTest {
 public:
  // What the test uses of the window.
  struct Window {
    std::function<void(const std::string&)> log;
    // Empties the log box (a long test would fill the machine's memory).
    std::function<void()> clear_log;
    // No job runs or settles.
    std::function<bool()> idle;
    // The list row of the camera on this hub port, -1 when none is.
    std::function<int(const HubPort&)> row_of;
    // Selects list row `row`, read beside the window, then runs the step.
    std::function<void(int, WindowSequence::Step)> select_row_then;
    // Starts a job on the selected camera; false when the window ended.
    std::function<bool()> start_job;
    std::function<void(const std::string&)> fail_verdict;
    std::function<void(int)> show_status;
    // Called on a worker: the flash loader's read leaves the camera free.
    std::function<void()> release_camera;
    std::function<config::RecordMode()> record_mode;
    const CameraSelection* selection = nullptr;
    // The flash type the last job settled on.
    const flash::FlashType* job_flash_type = nullptr;
    // The image the last job wrote into its camera.
    const std::vector<uint8_t>* burned_image = nullptr;
    const std::filesystem::path* program_folder = nullptr;
  };

  WindowStressTest(Window window, WindowSequence& sequence) : window_(std::move(window)), sequence_(sequence) {}

  void attach(ui::Window& view) { view_ = &view; }

  // Starts a test of the count typed in the window on the selected camera;
  // false, said to the operator, when the count is no number.
  bool set_up();
  // A tick of the window's dispatch timer while the test is checked.
  void on_tick();
  // Counts from zero again; a cancel holds until the next start.
  void reset() { counts_.reset(); }
  void cancel() { counts_.cancel(); }
  // A download of the test has run (the window's button then cancels it).
  bool under_way() const { return counts_.under_way(); }

 private:
  void select_camera();
  void compare_and_start();
  void start_download();
  void rearm();
  void compare(bool with_failure_dump, WindowSequence::Step then);
  StressCompareOutcome compare_flash(WindowCamera* cam, const std::vector<uint8_t>& burned, bool with_failure_dump);
  int last_difference(WindowCamera* camera, const std::vector<uint8_t>& image, std::string& text);
  void show_compare_failure(const std::string& detail);
  void show_end();

  Window window_;
  WindowSequence& sequence_;
  ui::Window* view_ = nullptr;
  StressTest counts_;
};

}  // namespace burnbox::single
