// What the cameras that came back after a batch hold: each port's record
// keeps it. A camera that left its port during the batch and came back (or
// another camera plugged in its place) may hold something else than its job
// wrote: such a port passes only when the camera on it holds the strings
// its job wrote.
#include <algorithm>
#include <array>

#include "base/text.h"
#include "camera/hub_walk.h"
#include "multi/batch_runner.h"
#include "platform/camera_lock.h"

namespace burnbox::multi {
namespace {

bool written(const std::string& value) { return !value.empty() && value != "*NO update*"; }

std::string quoted(const std::string& value) { return "\"" + value + "\""; }

// What the camera on the port holds now, as its record keeps it; nullopt
// when it could not be read. A walk of the hubs that finds no device with
// the camera's ids on its port ends without an error but reads nothing:
// that camera could not be read either.
std::optional<history::CameraIds> read_held(camera::Camera& cam) {
  camera::CameraIdentity now;
  if (cam.read_identity(now) != kOk) return std::nullopt;
  camera::HubWalkResult found;
  if (camera::read_device_strings_via_hub(cam.list().port(), now.port, now.vid, now.pid, now.hub_id, found) != kOk ||
      (found.vid == 0 && found.pid == 0)) {
    return std::nullopt;
  }
  return history::CameraIds{.vid = now.vid,
                            .pid = now.pid,
                            .bcd = now.bcd_device,
                            .manufacturer = found.manufacturer,
                            .product = found.product,
                            .serial = found.serial};
}

// The strings the job wrote that the camera does not hold, quoted; empty
// when it holds all of them. Each is looked for among all three, as a
// station may swap two of them. (The serial is what tells one camera from
// another; the ids are the same for every camera of a batch.)
std::string missing_from(const PortJob& job, const history::CameraIds& held) {
  const std::array<const std::string*, 3> strings = {&held.serial, &held.manufacturer, &held.product};
  std::string missing;
  for (const std::string* taken : {&job.serial, &job.manufacturer, &job.product}) {
    if (!written(*taken)) continue;
    const bool found = std::any_of(strings.begin(), strings.end(), [&](const std::string* s) { return *s == *taken; });
    if (!found) missing += (missing.empty() ? "" : ", ") + quoted(*taken);
  }
  return missing;
}

}  // namespace

// The camera a port's job started on left the bus: at the restart that ends
// its burn, or pulled out. Either way the camera on the port afterwards is
// checked.
void BatchRunner::note_camera_left(const std::string& device_path) {
  for (int row = 0; row < kPortCount; ++row) {
    const auto r = static_cast<size_t>(row);
    if (ports_.taking_part[r] && !device_path.empty() && ports_.jobs[r].device_path == device_path)
      left_during_batch_[r] = true;
  }
}

void BatchRunner::confirm_returned_cameras() {
  for (int row = 0; row < kPortCount; ++row) {
    const auto r = static_cast<size_t>(row);
    PortJob& job = ports_.jobs[r];
    if (!ports_.taking_part[r] || !job.record.started() || !job.returned.load() || ports_.scan.camera(row) == nullptr)
      continue;
    const std::optional<history::CameraIds> held = read_held(*ports_.scan.camera(row));
    if (held) job.record.record().after = *held;
    const bool passed = job.state.load() == kPortPassed;
    const history::BurnRecord& record = job.record.record();
    const std::string place = platform::camera_place(record.hub, record.port);
    std::string why;
    if (!held) {
      // Nothing the camera holds is known: a pass would be unconfirmed.
      why = "cannot be read back";
    } else if (!passed || !left_during_batch_[r].load()) {
      continue;
    } else if (const std::string missing = missing_from(job, *held); !missing.empty()) {
      why = "does not hold " + missing +
            ", which its job wrote (it left its port during the batch, or its burn did "
            "not hold)";
    }
    if (why.empty()) continue;
    if (passed) job.state = kPortFailed;
    window_.log(
        format("Camera No. %.2d on %s %s%s.\r\n", row + 1, place.c_str(), why.c_str(), passed ? "; it fails" : ""));
  }
  window_.show_log();
}

}  // namespace burnbox::multi
