#include "single/job_worker.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "base/clock.h"
#include "base/job_timeline.h"
#include "base/maker_ids.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "config/burn_log.h"
#include "config/match_device_set.h"
#include "config/stress_log.h"
#include "flash/command_table_loader.h"
#include "image/calibration.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"
#include "single/engine_calls.h"
#include "single/exit_codes.h"

namespace burnbox::single {
namespace {

constexpr uint16_t kExposureCheckPids[] = {0x812C, 0x812E};
// How long a restarted camera takes to leave its port.
constexpr uint32_t kRestartSettleMs = 500;

int64_t wall_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Both ids must match: a listed product id under another vendor id skips the check.
bool needs_exposure_check(uint16_t vid, uint16_t pid) {
  if (vid != maker_ids().customer_vid) return false;
  for (uint16_t checked : kExposureCheckPids) {
    if (pid == checked) return true;
  }
  return false;
}

}  // namespace

JobWorker::~JobWorker() { join(); }

// Joining first matters because assigning to a std::thread that is still joinable terminates the
// program; it also means this call blocks until an earlier job ends. The flags are cleared before
// the thread exists, so a poller can't take the previous verdict for this one.
void JobWorker::start(JobSetup setup, JobHost& host) {
  join();
  setup_ = std::move(setup);
  host_ = &host;
  done_ = false;
  succeeded_ = false;
  report_.status = 0;
  report_.percentage = 0;
  // The capture is evaluated on the calling thread, which hands its timelines over to the new one.
  thread_ = std::thread([this, timelines = timeline::bound_timelines()] {
    timeline::ThreadTimeline for_the_job(timelines);
    run();
  });
}

void JobWorker::join() {
  if (thread_.joinable()) thread_.join();
}

// Prepares the camera-specific parts of the image, runs the family's
// download step and reports, setting done last.
void JobWorker::run() {
  const int64_t thread_start = wall_seconds();
  config::write_burn_log("    Start download progress");
  host_->job_began();

  StepOutcome outcome = prepare_camera_image();
  timeline::enter(timeline::Phase::kEraseProgram);
  if (!outcome.aborted) outcome = run_family_step();
  if (!outcome.aborted && outcome.result == kOk && outcome.restarted && !camera_runs_the_image()) {
    outcome.result = kFail;
  }
  if (!outcome.aborted && outcome.result == kOk && needs_exposure_check(setup_.selected_vid, setup_.selected_pid)) {
    clock::sleep_ms(500);
    if (refind_camera() != kOk) {
      outcome.aborted = true;
    } else if (!engine::exposure_ok(camera())) {
      host_->job_log("   AE Fail...\r\n");
      outcome.result = kFail;
    }
  }
  const bool succeeded = !outcome.aborted && outcome.result == kOk;
  if (succeeded) config::write_burn_log("    Download Success");
  const int64_t now = wall_seconds();
  config::write_stress_log(
      format("Download Thread Start -> End spent %d seconds. \nDownload Function Start -> End spent "
             "%d seconds.",
             static_cast<int>(now - thread_start), static_cast<int>(now - setup_.start_time)),
      setup_.record_mode);
  succeeded_ = succeeded;
  host_->job_ended(succeeded);
  done_ = true;
}

// Rework keeps the camera's serial area and every burn the camera's
// calibration blocks (unless the family's loader keeps them); a camera whose areas cannot be read is not
// programmed, so that it never loses them.
StepOutcome JobWorker::prepare_camera_image() {
  const bool boot_code = config::runs_boot_code(setup_.identity.vid, setup_.identity.pid);
  WindowCamera& cam = camera();
  if (setup_.settings.burn.burn_sn != 1 && setup_.rework && !boot_code) {
    config::write_burn_log("    REWORK!");
    if (camera::facts_of(cam.family()).carries_camera_areas) {
      image::CameraFlashReader reader(cam.link(), setup_.flash_type);
      image::ImageResult kept = image::keep_serial_area(setup_.image, reader);
      if (!kept.ok()) return abort("Rework: " + kept.message);
    }
  } else if (setup_.rework && boot_code) {
    host_->job_log("\r\n ROM code canno't Rework... ");
    config::write_burn_log("  ROM code canno't Rework...  ");
  }
  host_->camera_restarts();
  flash::XuLink& link = cam.link();
  set_flash_type_result_ = to_code(flash::set_flash_type({link, cam.state(), setup_.flash_type}));
  if (camera::facts_of(cam.family()).carries_camera_areas) {
    image::CameraFlashReader reader(cam.link(), setup_.flash_type);
    image::ImageResult carried = image::carry_calibration(setup_.image, reader);
    if (!carried.ok()) return abort("Calibration: " + carried.message);
  }
  return {};
}

// Logs the reason in both the window and the burn log; the aborted mark makes run() skip the
// exposure check as well.
StepOutcome JobWorker::abort(const std::string& reason) {
  host_->job_log(reason + "\r\n");
  config::write_burn_log("  " + reason);
  return {.result = kFail, .aborted = true};
}

// A download whose checks passed may still leave a flash that boots
// nothing (a loader whose checksum covers what it received, not what the
// flash took): the camera then comes back in its boot code. Until it has
// left and come back, its port may still show it as it was before the
// restart, so the search goes on while it shows boot code. A camera not
// seen again at all is left to the list's rebuild, as before.
bool JobWorker::camera_runs_the_image() {
  constexpr int kMaxLooks = 100;
  constexpr uint32_t kLookPauseMs = 200;
  clock::sleep_ms(kRestartSettleMs);
  bool boot_code_seen = false;
  for (int look = 0; look < kMaxLooks; ++look) {
    const std::optional<camera::CameraIdentity> found = look_at_the_port();
    if (found) {
      boot_code_seen = config::runs_boot_code(found->vid, found->pid);
      if (!boot_code_seen) {
        note_came_back(*found);
        return true;
      }
    }
    clock::sleep_ms(kLookPauseMs);
  }
  if (!boot_code_seen) return true;
  config::write_burn_log("       The camera came back in its boot code: the image did not take.");
  host_->job_log("The camera came back in its boot code: the image did not take.\r\n");
  return false;
}

// What the window shows of the camera after the job is what it came back
// with, not what it was selected with.
void JobWorker::note_came_back(const camera::CameraIdentity& found) {
  setup_.identity.vid = found.vid;
  setup_.identity.pid = found.pid;
  setup_.identity.bcd_device = found.bcd_device;
  setup_.identity.friendly_name = found.friendly_name;
  setup_.came_back = true;
}

// One pass over the list for the camera on the job's hub port, which stays
// opened when found.
std::optional<camera::CameraIdentity> JobWorker::look_at_the_port() {
  WindowCamera& cam = camera();
  const int listed = std::max(1, host_->listed_cameras());
  for (int index = 0; index < listed; ++index) {
    cam.release();
    if (cam.open(camera::kFamilyAny, index) != kOk) continue;
    camera::CameraIdentity found;
    if (cam.cam->read_identity(found) != kOk) continue;
    if (found.port == setup_.identity.port && found.hub_id == setup_.identity.hub_id) {
      host_->camera_opened(kOk);
      return found;
    }
  }
  // Not left bound to another camera.
  cam.release();
  return std::nullopt;
}

// After a restart the camera leaves and comes back, perhaps at another list
// position; it is the one plugged into the same hub port.
Status JobWorker::refind_camera() {
  constexpr int kMaxWraps = 100;
  constexpr uint32_t kAttemptPauseMs = 200;
  timeline::enter(timeline::Phase::kRestartRefind);
  WindowCamera& cam = camera();
  int wraps = 0;
  // At least one position is tried, even when the window lists no cameras.
  const int listed = std::max(1, host_->listed_cameras());
  for (int index = 0;; ++index) {
    if (index >= listed) {
      index = 0;
      ++wraps;
    }
    if (wraps > kMaxWraps) break;
    // The same camera object is reused for each position, so the previous opening is released
    // first.
    cam.release();
    const Status opened = cam.open(camera::kFamilyAny, index);
    host_->camera_opened(opened);
    if (opened == kOk) {
      camera::CameraIdentity found;
      // An unread identity is not found again, and the job fails.
      (void)cam.cam->read_identity(found);
      if (found.port == setup_.identity.port && found.hub_id == setup_.identity.hub_id) return kOk;
    } else {
      // A failed opening counts on top of the wrap itself, so absent cameras use up the limit
      // sooner. With one listed camera, wraps grows by 2 per failed attempt and the search stops
      // after 51 attempts, about 10 seconds of pauses; if another camera keeps opening there, it
      // takes 101 attempts, about 20 seconds.
      ++wraps;
    }
    clock::sleep_ms(kAttemptPauseMs);
  }
  config::write_burn_log("       Can't find device, stop download. (timeout)");
  host_->job_log("Can't find device, stop download. (timeout)\r\n");
  return kFail;
}

}  // namespace burnbox::single
