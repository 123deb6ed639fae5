#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_identity.h"
#include "camera/camera_list.h"
#include "config/window_settings.h"
#include "definitions/definition_cipher.h"
#include "device/device_port.h"
#include "flash/flash_camera.h"
#include "flash/maker_assets.h"
#include "multi/job_image.h"
#include "multi/port_memory.h"
#include "multi/port_table.h"

namespace burnbox::multi {

// Which camera is on which row of the multi-camera window: the cameras the
// bus lists, each bound to the row of its learned hub port, those that are
// there but do not answer, and those on ports never learned. Its counts,
// opens and reads wait on the cameras: they run on the window's camera
// worker or the batch's threads, never on the window thread, which shows
// what they found.
class PortScan {
 public:
  // What a scan found of one row.
  struct Row {
    bool present = false;
    bool silent = false;
    std::string where;  // "hub H port P"
    std::optional<std::string> bin_text;
    std::optional<RowValues> values;
  };
  struct Findings {
    uint32_t count = 0;
    std::array<Row, kPortCount> rows;
    std::vector<std::pair<std::string, std::string>> unknown;  // friendly name, "hub H port P"
    std::string log;
  };

  // `log` takes the lines a scan writes as it goes; any thread.
  PortScan(device::DevicePort& port, const PortMemory& memory, PortTable& rows, config::MultiWindowSettings& settings,
           std::function<void(const std::string&)> log)
      : port_(port), memory_(memory), rows_(rows), settings_(settings), log_(std::move(log)), list_(port) {}

  // What each row's camera is made with, from the settings file.
  void set_camera_setup(flash::MakerAssets assets, definitions::DefinitionKey key);

  // Counts the cameras into the list; the count is the window's expected count.
  uint32_t count_cameras();
  // Counts them again without changing the expected count (a batch's recount).
  Status recount(uint32_t& found);
  int expected_count() const { return expected_count_.load(); }
  size_t listed_count() const { return list_.size(); }
  // Counts the cameras, then marks the rows whose learned ports hold one.
  std::array<bool, kPortCount> present_marks();
  // The rows whose learned ports hold a camera of the last count.
  std::array<bool, kPortCount> listed_rows() const;

  // Opens each listed camera for the row of its learned port; the status of
  // the last camera opened.
  [[nodiscard]] Status bind_cameras_to_ports();
  // Makes every row's camera anew and binds the listed cameras to their rows.
  Findings gather();
  // Window thread: keeps what the window shows of `findings`.
  void keep(const Findings& findings);
  // Rows whose camera the last scan has not bound (ready since a device change).
  bool unbound_ready_rows() const;
  // A camera that restarted into its loader is a new device: the one on the
  // same hub port is bound to the row again, opened as a parallel-flash
  // camera. `pause` waits between attempts; false stops them.
  bool rebind_after_restart(int row, const std::string& hub, uint32_t port, bool count_first,
                            const std::function<bool(uint32_t)>& pause);
  // Counts the cameras on a list of its own and reads each one's place when
  // `read`, handing it to `each`, until `stop`; the count.
  uint32_t learn_places(bool read, const std::function<bool()>& stop,
                        const std::function<void(const camera::CameraIdentity&)>& each);

  camera::Camera* camera(int row) const { return cameras_[static_cast<size_t>(row)].get(); }
  const std::array<std::unique_ptr<camera::Camera>, kPortCount>& cameras() const { return cameras_; }
  // The cameras the last scan met on hub ports that were never learned
  // ("hub H port P"); window thread.
  const std::vector<std::string>& cameras_on_unknown_ports() const { return unknown_port_cameras_; }

 private:
  camera::FamilyCode bind_family() const;
  void make_row_camera(int row);
  void gather_row(int row, int k, Row& found);
  void find_silent_cameras(Findings& findings);

  device::DevicePort& port_;
  const PortMemory& memory_;
  PortTable& rows_;
  config::MultiWindowSettings& settings_;
  std::function<void(const std::string&)> log_;
  camera::CameraList list_;
  std::atomic<int> expected_count_{0};
  std::array<std::unique_ptr<camera::Camera>, kPortCount> cameras_;
  // The flash layer's view of each row's camera; goes with the camera.
  std::array<std::unique_ptr<flash::FlashCamera>, kPortCount> flash_cameras_;
  flash::MakerAssets assets_;
  definitions::DefinitionKey definition_key_ = definitions::kBuiltinDefinitionKey;
  std::vector<std::string> unknown_port_cameras_;
};

}  // namespace burnbox::multi
