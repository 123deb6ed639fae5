#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "camera/camera_identity.h"
#include "device/device_event.h"
#include "multi/bus_worker.h"
#include "multi/port_memory.h"
#include "multi/port_scan.h"
#include "ui/window.h"

namespace burnbox::multi {

// The device changes the multi-camera window hears, handled one after the
// other in their order on the window thread. A change while a batch runs is
// the batch's: a camera that left is noted for the check of the returned
// cameras, and nothing else follows from it, even when the window gets to it
// after the batch has ended. Before a batch each change waits for the bus to
// settle (the window stays live meanwhile) and the ports' cameras are
// counted on the camera worker, or, while ports are learned, read on a
// learner thread of its own; after a batch a removal clears the rows whose
// cameras left.
class DeviceChanges {
 public:
  // What the changes use of the window.
  struct Window {
    std::function<void(std::function<void()>)> on_ui;
    std::function<void()> show_log;
    std::function<bool()> batch_running;
    std::function<bool()> batch_stopping;
    // Window thread: the camera a batch's port started on left the bus.
    std::function<void(const std::string& device_path)> camera_left_during_batch;
    // Window thread: a change before a batch, the rows whose ports hold a camera.
    std::function<void(bool arrival, const std::array<bool, kPortCount>& present)> changed_before_batch;
    // Window thread: a camera arrived after the batch.
    std::function<void()> arrived_after_batch;
    // Window thread: a camera left after the batch; the rows whose cameras are still there.
    std::function<void(uint32_t count, const std::array<bool, kPortCount>& still)> left_after_batch;
    // Window thread: a camera met while ports are learned, and the end of a change's learning.
    std::function<void(const camera::CameraIdentity&)> port_met;
    std::function<void(bool arrival, uint32_t count)> learning_ended;
  };

  DeviceChanges(PortScan& scan, BusWorker& bus, const std::atomic<int>& mode, Window window,
                std::shared_ptr<std::atomic<bool>> alive)
      : scan_(scan), bus_(bus), mode_(mode), window_(std::move(window)), alive_(std::move(alive)) {}

  void attach(ui::Window& view) { view_ = &view; }
  // Window thread. `during_batch`: the change happened while a batch ran.
  void on_device_change(const device::DeviceEvent& event, bool during_batch);
  // Window thread: the window closes; the settling wait is dropped.
  void cancel_wait();
  // Joins the learner; the batch is asked to stop first.
  void join();

 private:
  void next();
  // Runs `task` on the window thread `ms` later, without holding it.
  void after_ms(uint32_t ms, std::function<void()> task);
  uint64_t wait_timer_key() const;
  void waited();
  void learn_ports(bool arrival);
  void after_batch(bool arrival);

  PortScan& scan_;
  BusWorker& bus_;
  const std::atomic<int>& mode_;
  Window window_;
  std::shared_ptr<std::atomic<bool>> alive_;
  ui::Window* view_ = nullptr;
  // Device changes not handled yet (true: an arrival), and the mode the one
  // being handled met.
  std::deque<bool> pending_;
  bool running_ = false;
  int mode_met_ = 0;
  std::thread learner_;
};

}  // namespace burnbox::multi
