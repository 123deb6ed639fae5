#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flash/download_job.h"
#include "flash/flash_type_table.h"
#include "history/record_job.h"
#include "line/line_job.h"
#include "multi/port_state.h"
#include "platform/camera_lock.h"

namespace burnbox::camera {
class Camera;
class CapturePreview;
}  // namespace burnbox::camera

namespace burnbox::flash {
class FlashCamera;
}

namespace burnbox::multi {

// Largest prepared image a port takes.
inline constexpr size_t kJobImageSize = 65536;

// What a port row's workers share with the window. The state, progress and
// done fields are written by the phase that owns the port and read by the
// window's timers and the supervisor on other threads; everything else is set
// on the window thread before a phase starts and only read while it runs.
struct PortJob {
  std::vector<uint8_t> image = std::vector<uint8_t>(kJobImageSize, 0);
  int32_t image_length = 0;
  flash::FlashType flash_type = flash::kFlashTypeUnknown;
  // The checksum sent and the device's, written by the download.
  flash::ReportByte checksums[2] = {0, 1};
  flash::ReportByte state{kPortEmpty};
  flash::ReportByte progress{0};
  int32_t port_index = 0;
  int32_t remembered_index = -1;
  std::string hub_name;
  std::string device_path;
  uint8_t mode_bytes[3] = {'P', 'P', 0};
  int32_t prepared = 0;
  std::vector<uint8_t> second_image = std::vector<uint8_t>(kJobImageSize, 0xFF);
  std::vector<uint8_t> read_back = std::vector<uint8_t>(kJobImageSize, 0);
  camera::Camera* cam = nullptr;
  flash::FlashCamera* fc = nullptr;
  camera::CapturePreview* preview = nullptr;
  std::atomic<int32_t> done{0};
  // Held from the port's preparation until the batch ends: no other process
  // of the station takes the camera meanwhile.
  std::optional<platform::CameraLock> camera_lock;

  // What the camera receives, for the station's report.
  std::string image_file;
  uint16_t new_vid = 0;
  uint16_t new_pid = 0;
  uint16_t new_bcd = 0;
  std::string serial, manufacturer, product;
  // False while the port's download worker runs: the download writes its
  // status (25 also after a failure) into `state` before the worker gives
  // the port its own verdict, which is what the supervisor waits for.
  std::atomic<bool> download_ended{true};
  // Whether the camera was found on its port again after the burn.
  std::atomic<bool> returned{false};
  // The port's job in the burn history.
  history::PendingRecord record;
  // A line station's part of the job on the line: the values the port
  // took from the line's counters, and the record there.
  std::unique_ptr<line::LineJob> line_job;

  void reset() {
    image_length = 0;
    flash_type = flash::kFlashTypeUnknown;
    state = kPortEmpty;
    progress = 0;
    done = 0;
    remembered_index = -1;
    hub_name.clear();
    device_path.clear();
    cam = nullptr;
    fc = nullptr;
    preview = nullptr;
    image_file.clear();
    new_vid = new_pid = new_bcd = 0;
    serial.clear();
    manufacturer.clear();
    product.clear();
    returned = false;
  }
};

}  // namespace burnbox::multi
