#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/job_timeline.h"
#include "camera/camera.h"
#include "camera/camera_list.h"
#include "config/window_settings.h"
#include "line/line_settings.h"
#include "multi/port_burner.h"
#include "multi/port_job.h"
#include "multi/port_memory.h"
#include "multi/port_scan.h"
#include "multi/port_state.h"

namespace burnbox::multi {

struct PortCamera;

// A batch of the multi-camera window: each taking-part port's preparation
// (its image, its rule values from the line, its record), one download
// worker per port, and the supervisor that waits for them, for the cameras
// to come back, verifies, and gives each port its verdict and record.
class BatchRunner {
 public:
  // The rows the batch works on; the window owns them.
  struct Ports {
    std::array<PortJob, kPortCount>& jobs;
    // The rows' cameras, and the count and binding after the restarts.
    PortScan& scan;
    std::array<bool, kPortCount>& taking_part;
    const std::array<bool, kPortCount>& silent;
    const std::array<bool, kPortCount>& present;
    std::array<std::atomic<uint8_t>, kPortCount>& verdicts;
    std::atomic<int>& mode;
  };
  // What the batch uses of the window; any thread unless said.
  struct Window {
    std::function<void(const std::string&)> log;
    std::function<void()> show_log;
    std::function<void(int, int, std::string)> show_cell;
    std::function<void(std::function<void()>)> on_ui;
    // Redraws the rows; from a worker it pauses.
    std::function<void()> update_rows;
    // Supervisor thread: the previews of the ports, after their downloads.
    std::function<void()> preview_ports;
    // Supervisor thread: the parallel-flash preparation, after the downloads
    // are prepared.
    std::function<void()> start_parallel_preparation;
    std::function<void(int)> empty_row_colour;
    std::function<void(int)> clear_preview_verdict;
    // Window thread: the buttons a batch disables are usable again.
    std::function<void()> batch_ended;
  };

  BatchRunner(Ports ports, Window window, PortBurner& burner, config::MultiWindowSettings& settings,
              const line::LineSettingsRead& line_settings)
      : ports_(ports),
        window_(std::move(window)),
        burner_(burner),
        settings_(settings),
        line_settings_(line_settings) {}

  // Window thread: resets the ports' jobs and starts the supervisor's
  // thread on `global_image`. `unknown_cameras`: those met on ports never
  // learned (they are counted as left out).
  void start(std::vector<uint8_t> global_image, size_t unknown_cameras);
  // True from the start of a batch until its sequence has ended.
  bool burning() const { return burning_.load(); }
  bool stopping() const { return stopping_.load(); }
  void request_stop() { stopping_ = true; }
  void join_supervisor();
  void join_workers();

  // For the phases run on the supervisor's thread (previews, parallel flash).
  // Sleeps `ms`; false when the batch is being stopped.
  bool pause_ms(uint32_t ms);
  // Waits until every taking-part port is in one of `states` with its
  // download ended; false when the batch is being stopped.
  bool wait_for_states(std::initializer_list<uint8_t> states);
  bool recount_cameras(bool warn);
  void add_worker(std::function<void()> work);

  // The camera a port's job started on left the bus (window thread).
  void note_camera_left(const std::string& device_path);

 private:
  void start_downloads(const std::vector<uint8_t>& global_image);
  bool prepare_port(int row, const std::vector<uint8_t>& global_image);
  void read_flash_head(PortJob& job, std::vector<uint8_t>& head);
  void fail_silent_port(int row);
  void fail_cleared_row(int row);
  void supervise();
  void verify_ports();
  void finish();
  // Reads what each returned camera holds into its port's record; a port
  // whose camera left the bus during the batch fails unless the camera on it
  // now holds the strings its job wrote (returned_cameras.cpp).
  void confirm_returned_cameras();
  void give_verdicts();
  void show_given_values(int row);

  // Line mode (port_line_values.cpp): the port's values from the line, and
  // its verdict there.
  bool take_port_line_values(int row);
  void send_port_verdict(int row, bool passed);

  // Burn history (port_history.cpp).
  void start_port_record(int row);
  void note_port_camera(int row, const PortCamera& camera);
  std::vector<timeline::JobTimeline*> port_timelines();
  void open_port_record(int row);
  void record_ports();

  Ports ports_;
  Window window_;
  PortBurner& burner_;
  config::MultiWindowSettings& settings_;
  const line::LineSettingsRead& line_settings_;

  std::atomic<bool> burning_{false};
  std::atomic<bool> stopping_{false};
  // The camera a row's job started on left the bus during the batch.
  std::array<std::atomic<bool>, kPortCount> left_during_batch_{};
  size_t unknown_at_burn_ = 0;
  std::thread supervisor_;
  std::mutex workers_mutex_;
  std::vector<std::thread> workers_;
};

}  // namespace burnbox::multi
