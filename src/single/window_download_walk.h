#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "single/download_walk.h"
#include "single/window_sequence.h"

namespace burnbox::single {

// Download ALL in the single-camera window: the walk over the cameras
// listed when it started, one job after the other, each camera found again
// by its hub port (after its burn a camera restarts and may come back at
// another row). The window hands it its dispatch ticks and its refused
// jobs; the walk's bookkeeping of each job's end is `progress()`.
class WindowDownloadWalk {
 public:
  // What the walk uses of the window.
  struct Window {
    std::function<void(const std::string&)> log;
    // A line of the run's status log.
    std::function<void(const std::string&)> status_line;
    // The list row of the camera on this hub port, -1 when none is.
    std::function<int(const HubPort&)> row_of;
    // The selected row, -1 when no camera is selected.
    std::function<int()> selected_row;
    // Selects list row `row`, read beside the window, then runs the step.
    std::function<void(int, WindowSequence::Step)> select_row_then;
    // Starts a job on the selected camera; false when it was refused (a
    // job that waits for a lock or a read has not been refused).
    std::function<bool()> start_job;
    // The next tick of the walk comes after a short wait.
    std::function<void()> tick_later;
    // The job about to start is the walk's last: the list is the
    // operator's again once it ends.
    std::function<void(bool)> set_last_job;
    // The walk is over: the list, held while it ran, is the operator's again.
    std::function<void()> release_list;
    // Ends an unattended run whose walk left a camera out.
    std::function<void()> end_run_with_left_out;
    // Download ALL is on (else a job burns the selected camera alone).
    std::function<bool()> walks_all;
    std::function<bool()> ended;
  };

  explicit WindowDownloadWalk(Window window) : window_(std::move(window)) {}

  void start(std::vector<HubPort> listed) { walk_.start(std::move(listed)); }
  // One step: the next camera not yet burned is selected and its job
  // started; after the last one the walk is over and starts nothing more.
  void next();
  // The job of the walk's current camera was refused: the camera is left
  // out and the walk goes on with the next one.
  void job_refused();
  // Once the walk has no camera left, the log says what it did with each.
  void report_end();

  DownloadWalk& progress() { return walk_; }
  const DownloadWalk& progress() const { return walk_; }

 private:
  void start_job(size_t index, bool last);
  void leave_out(size_t index, const std::string& why);
  // Why a camera that was not burned is left out: the selection may have
  // said (no device set fits it), else `otherwise`.
  std::string leave_out_reason(size_t index, const std::string& otherwise) const;

  Window window_;
  DownloadWalk walk_;
};

}  // namespace burnbox::single
