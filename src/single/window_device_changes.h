#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera_identity.h"
#include "camera/camera_list.h"
#include "config/window_settings.h"
#include "device/device_event.h"
#include "single/background_flash_read.h"
#include "single/burned_ports.h"
#include "single/camera_selection.h"
#include "single/command_line_info.h"
#include "single/download_walk.h"
#include "single/window_camera.h"
#include "single/window_sequence.h"
#include "ui/window.h"

namespace burnbox::single {

// What the device-change handling tells the single-camera window and asks
// of it, on the window's thread unless said otherwise.
class DeviceChangeHost {
 public:
  virtual ~DeviceChangeHost() = default;

  // A line for the log box (from any thread), and the box shown again.
  virtual void log(const std::string& text) = 0;
  virtual void show_log() = 0;
  virtual bool ended() const = 0;

  // A job or a restart keeps the cameras to itself (plugging leaves them
  // alone); a dump or an erase drives the camera; no job runs or settles.
  virtual bool busy() const = 0;
  virtual bool dumping() const = 0;
  virtual bool idle() const = 0;
  // A removal while the window is not idle: a preview may be stopped by
  // plugging; a running job keeps the cameras to itself until it has ended.
  virtual void removal_while_busy() = 0;
  // A removal is handled: the selected camera's driver and preview go.
  virtual void removal_begins() = 0;
  // The removed camera's ids, strings, flash and verdict leave the window.
  virtual void clear_camera_texts() = 0;

  // The panel's verdict stays with its camera while that camera is listed.
  virtual void note_verdict_camera_presence() = 0;
  // The camera just burned is to be previewed now it is back (selected
  // again).
  virtual bool previews_burned_camera() const = 0;
  virtual void begin_burned_camera_preview() = 0;
  virtual void start_preview() = 0;
  // After an arrival the selection is read again (else a running preview
  // keeps it).
  virtual bool reads_selection_after_arrival() const = 0;
  virtual void arrival_handled() = 0;
  // Reads the list's selected row beside the window, then runs `then`.
  virtual void select_camera_then(WindowSequence::Step then) = 0;
  // Family 'm' cameras that came up needing a restart get it.
  virtual void family_m_start_up_check() = 0;
  // Runs `then` once the background flash read has ended.
  virtual void after_background_read(WindowSequence::Step then) = 0;

  // On a worker: -HWID's filter of the cameras counted, and a new object
  // for a listed camera.
  virtual bool hwid_accepts(const camera::CameraIdentity& id) const = 0;
  virtual std::unique_ptr<WindowCamera> new_camera() = 0;
};

// The single-camera window's list of cameras and its handling of device
// arrivals and removals: a burst of them leads to one rebuild of the list,
// done beside the window; the operator's selection follows its camera to
// its new row (a camera that restarted after its burn may come back at
// another one), and a removal reported late, after every camera came back,
// is no plug-out.
class WindowDeviceChanges {
 public:
  // The window's state the handling reads and keeps up to date.
  struct WindowState {
    camera::CameraList& list;
    CameraSelection& selection;
    const config::SingleWindowSettings& settings;
    const CommandLineState& command_line;
    BackgroundFlashRead& flash_head_read;
    BurnedPorts& burned_ports;
  };

  WindowDeviceChanges(DeviceChangeHost& host, WindowState state, WindowSequence& sequence)
      : host_(host), state_(state), sequence_(sequence) {}

  void attach(ui::Window& view) { view_ = &view; }

  // A device arrival or removal (on the UI thread). True when taken.
  bool on_device_change(const device::DeviceEvent& event);
  // An event came while a dump or an erase drove the camera; asked once.
  bool take_missed_event() { return std::exchange(event_missed_, false); }
  // Rebuilds the list after an arrival (`arrival`) or a removal.
  void refresh(bool arrival);
  // Rebuilds the list on a worker, then runs `then`.
  void rebuild_then(WindowSequence::Step then);

  // One object per listed camera, in list order.
  std::vector<std::unique_ptr<WindowCamera>>& cameras() { return cameras_; }
  const std::vector<std::unique_ptr<WindowCamera>>& cameras() const { return cameras_; }
  // The row of the camera plugged into this hub port, -1 when none is.
  int row_of(const HubPort& where) const;
  // The first listed camera whose identity is `wanted`; -1 when none is.
  int first_row_where(const std::function<bool(const camera::CameraIdentity&)>& wanted) const;
  int first_row_not_burned() const;

 private:
  void after_arrival(int remembered);
  void arrival_selection(int remembered);
  void arrival_end();
  void after_removal();
  // True when a camera of `listed_before` is not in the rebuilt list.
  bool left_the_bus(const std::vector<HubPort>& listed_before) const;
  void report_plug_out();
  void end();

  // The cameras opened on a worker, applied to the window by show_list.
  struct Listing {
    std::vector<std::unique_ptr<WindowCamera>> cameras;
    std::vector<camera::CameraListEntry> entries;
    std::vector<std::string> names;
  };
  std::shared_ptr<Listing> open_list();
  void show_list(Listing& listing);
  void log_cameras_gone(const std::vector<HubPort>& now);

  DeviceChangeHost& host_;
  WindowState state_;
  WindowSequence& sequence_;
  ui::Window* view_ = nullptr;
  std::vector<std::unique_ptr<WindowCamera>> cameras_;
  // Where the listed cameras are plugged in, row by row.
  std::vector<HubPort> listed_ports_;
  bool event_missed_ = false;
};

}  // namespace burnbox::single
