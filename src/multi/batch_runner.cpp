// A batch of the multi-camera window: each port's preparation on the
// supervisor's thread, one download worker per port, and the supervisor that
// waits for them, for the cameras to come back, and verifies.
#include "multi/batch_runner.h"

#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/discard.h"
#include "base/job_timeline.h"
#include "base/text.h"
#include "camera/count_cameras.h"
#include "families/facts_registry.h"
#include "flash/flash_camera.h"
#include "flash/flash_type_table.h"
#include "flash/parallel_read.h"
#include "multi/job_image.h"
#include "multi/multi_window_ids.h"
#include "platform/folders.h"
#include "platform/read_file.h"

namespace burnbox::multi {
namespace fs = std::filesystem;

namespace {

// A file that is missing, not a regular file or larger than `limit` gives no image.
std::optional<std::vector<uint8_t>> read_image_file(const fs::path& path, size_t limit) {
  // The reason for a failed read is dropped; prepare_port() shows its own short text in the port's
  // cell.
  std::string ignored;
  return platform::read_regular_file(path, ignored, limit);
}

// Upper limit for a device set's image, 256 KiB.
constexpr size_t kSetImageSize = 262144;
// Pause after each worker's start, for downloads and verifies alike.
constexpr uint32_t kWorkerStartGapMs = 10;
constexpr uint32_t kAfterDownloadsMs = 1000;
constexpr uint32_t kParallelSettleMs = 2000;
// A cycle that misses cameras rests 2 x 300 + 400 = 1000 ms, so 30 cycles take about 30 seconds
// plus the time of the counts.
constexpr uint32_t kRecountDotMs = 300;
constexpr uint32_t kRecountRestMs = 400;
constexpr int kRecountCycles = 30;
constexpr uint32_t kBeforeVerifyMs = 1000;
constexpr uint32_t kFlashHeadSize = 0x10000;

// A device set's image: the name as given when such a file exists, else in
// the program folder.
std::optional<fs::path> resolve_set_image(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // With an error_code a path that cannot be examined counts as no file instead of throwing.
  std::error_code error;
  // A relative name is tried from the working directory before the program folder.
  if (fs::is_regular_file(name, error)) return fs::path(name);
  fs::path in_folder = platform::program_folder() / name;
  if (fs::is_regular_file(in_folder, error)) return in_folder;
  return std::nullopt;
}

}  // namespace

// Resets the rows, then starts the supervisor and returns before any port is prepared. The threads
// of the previous batch must have been joined by then: assigning to a std::thread that is still
// joinable ends the program, and an old worker would write into the jobs reset here.
void BatchRunner::start(std::vector<uint8_t> global_image, size_t unknown_cameras) {
  // A stop left over from the last batch would end this one at its first check.
  stopping_ = false;
  for (PortJob& job : ports_.jobs) {
    job.image_length = 0;
    job.flash_type = flash::kFlashTypeUnknown;
    // The two start out different, so a comparison made before they are set finds no match.
    job.checksums[0] = 0;
    job.checksums[1] = 1;
    job.progress = 0;
  }
  for (int row = 0; row < kPortCount; ++row) {
    const auto r = static_cast<size_t>(row);
    PortJob& job = ports_.jobs[r];
    job.serial.clear();
    job.manufacturer.clear();
    job.product.clear();
    ports_.verdicts[r] = static_cast<uint8_t>(RowVerdict::kNone);
    left_during_batch_[r] = false;
    // A silent row takes part although it is not ready: it is failed below and logged as a failed
    // download instead of being passed over.
    ports_.taking_part[r] = job.state.load() == kPortReady || ports_.silent[r];
    // The ids and strings shown were the values to come: a port shows what
    // it takes.
    for (int column = ids::kColVidPid; column <= ids::kColSerial + 2; ++column) window_.show_cell(row, column, "");
  }
  // Kept for give_verdicts(), which counts these cameras as left out.
  unknown_at_burn_ = unknown_cameras;
  ports_.mode = settings_.parallel_flash.burn ? kModeParallelBurning : kModeBurning;
  // Raised before the supervisor exists, so that burning() holds from the start of the preparation
  // on.
  burning_ = true;
  window_.log("=== Operation : Download FW ===\r\n");
  for (int row = 0; row < kPortCount; ++row) {
    if (ports_.silent[static_cast<size_t>(row)]) fail_silent_port(row);
  }
  window_.show_log();
  // Preparing a port reads its camera (registers, flash type, the head of
  // its flash) and takes its rule values: the supervisor's thread does it,
  // port by port, before it supervises, so that the window stays live.
  supervisor_ = std::thread([this, image = std::move(global_image)] {
    start_downloads(image);
    // In parallel mode start_downloads() has only prepared the ports; the window has to set their
    // downloads going before supervise() can see them end.
    if (settings_.parallel_flash.burn && !stopping_.load()) window_.start_parallel_preparation();
    supervise();
  });
}

// Asks for no stop: unless stopping_ is raised, this waits for the whole batch. Must not be called
// on the supervisor's own thread.
void BatchRunner::join_supervisor() {
  if (supervisor_.joinable()) supervisor_.join();
}

// Join the supervisor first, since it adds workers and one added after the swap is missed here.
// The list is taken out under the lock but joined outside it, so add_worker() is not blocked
// meanwhile.
void BatchRunner::join_workers() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(workers_mutex_);
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  burning_ = false;
}

// Threads handed in here are joined by join_workers() like the batch's own. The lock is needed
// because the supervisor's thread adds to the same list.
void BatchRunner::add_worker(std::function<void()> work) {
  std::lock_guard lock(workers_mutex_);
  workers_.emplace_back(std::move(work));
}

// Runs in start(), before the supervisor does. kPortError is a state supervise() accepts as an
// ended download, so a silent port does not hold up the others.
void BatchRunner::fail_silent_port(int row) {
  PortJob& job = ports_.jobs[static_cast<size_t>(row)];
  job.progress = 0;
  job.state = kPortError;
  job.done = 1;
  window_.log(format("Camera No. %.2d does not answer (not ready): it is not burned.\r\n", row + 1));
}

// Prepares the ports one at a time in row order. Outside parallel mode a port's worker already
// downloads while the next port is being prepared.
void BatchRunner::start_downloads(const std::vector<uint8_t>& global_image) {
  for (int row = 0; row < kPortCount; ++row) {
    if (!ports_.taking_part[static_cast<size_t>(row)] || ports_.silent[static_cast<size_t>(row)]) continue;
    // The rows left over stay unprepared; supervise() meets the same flag in its first wait and
    // goes to finish().
    if (stopping_.load()) return;
    PortJob& job = ports_.jobs[static_cast<size_t>(row)];
    // Comes before the preparation, which writes its times to this record.
    start_port_record(row);
    if (!prepare_port(row, global_image)) continue;
    // Lowered before a worker exists: fail_cleared_row() takes a ready row whose download has
    // ended for a cleared one and would fail a port whose worker has not begun.
    job.download_ended = false;
    if (settings_.parallel_flash.burn) continue;  // started together by timer 2309
    {
      std::lock_guard lock(workers_mutex_);
      // The worker keeps a reference into the jobs, so they must stay in place until it is joined.
      workers_.emplace_back([this, &job] {
        timeline::ThreadTimeline timed(&job.record.timeline());
        timeline::enter(timeline::Phase::kEraseProgram);
        Status result = burner_.download(job);
        if (result == kOk) {
          job.progress = 100;
          job.state = kPortComplete;
        } else {
          job.state = kPortError;
        }
        // Raised last, after the final state, because wait_for_states() accepts a state only
        // together with this flag.
        job.download_ended = true;
      });
    }
    clock::sleep_ms(kWorkerStartGapMs);
  }
}

// False means that the port has ended in kPortError and gets no download. True does not promise an
// image: the length may still be 0 or less.
bool BatchRunner::prepare_port(int row, const std::vector<uint8_t>& global_image) {
  PortJob& job = ports_.jobs[static_cast<size_t>(row)];
  if (job.cam == nullptr || ports_.scan.camera(row) == nullptr) {
    window_.log(format("Camera No. %.2d has no camera bound to its port.\r\n", row + 1));
    job.progress = 0;
    job.state = kPortError;
    job.done = 1;
    return false;
  }
  camera::Camera& cam = *ports_.scan.camera(row);
  // Puts the reason into the port's image cell and returns false, so that a failing step can
  // return it directly.
  auto fail = [&](const char* bin_text) {
    window_.show_cell(row, ids::kColBin, bin_text);
    job.progress = 0;
    job.state = kPortError;
    job.done = 1;
    return false;
  };
  std::vector<uint8_t> image;
  const config::DeviceSet* set = nullptr;
  if (settings_.device_sets.find_device_in_set) {
    std::string file;
    int index = device_set_for_camera(cam, settings_, file);
    if (index == -1) return fail("Load bin fail.");
    std::optional<fs::path> path = resolve_set_image(file);
    if (!path) return fail("bin not found!");
    // A file that exists but is too large, say 300000 bytes against 262144, ends in "Load bin
    // fail." and not in "bin not found!".
    std::optional<std::vector<uint8_t>> bytes = read_image_file(*path, kSetImageSize);
    if (!bytes) return fail("Load bin fail.");
    image = std::move(*bytes);
    set = &settings_.device_sets.sets[static_cast<size_t>(index)];
    job.image_file = file;
  } else {
    // Without a search by camera the first set applies to each port. An empty list gets one
    // default set, added before the pointer into the list is taken, as resizing would invalidate
    // it.
    if (settings_.device_sets.sets.empty()) settings_.device_sets.sets.resize(1);
    // A copy for this port: prepare_job_image() takes the image over, and the next port needs the
    // global one unchanged.
    image = global_image;
    set = &settings_.device_sets.sets[0];
    job.image_file = settings_.device_sets.bin;
  }
  if (!take_port_line_values(row)) return fail("Serial not taken");
  PortCamera port_camera;
  port_camera.flash_type = burner_.flash_type(job);
  discard(cam.read_family(port_camera.family), "an open camera always has a family; the identity is shown as read");
  discard(cam.read_identity(port_camera.identity), "an open camera always has a family; the identity is shown as read");
  // A camera another process burns stays that process's: the port fails
  // before it takes a rule value.
  job.camera_lock = platform::CameraLock::try_take(port_camera.identity.hub_id, port_camera.identity.port);
  if (!job.camera_lock) {
    window_.log(format("Camera No. %.2d: the camera on %s is being burned by another process; it is not taken.\r\n",
                       row + 1,
                       platform::camera_place(port_camera.identity.hub_id, port_camera.identity.port).c_str()));
    return fail("camera in use");
  }
  if (needs_flash_head(settings_, port_camera.family)) read_flash_head(job, port_camera.flash_head);
  RowValues values;
  std::string log;
  timeline::ThreadTimeline timed(&job.record.timeline());
  int32_t length = prepare_job_image(settings_, *set, port_camera, std::move(image), job, values, log);
  note_port_camera(row, port_camera);
  if (!log.empty()) window_.log(log);
  if (settings_.device_sets.find_device_in_set) {
    // The row is captured by value because the task may run after this method has returned.
    window_.on_ui([this, row] { window_.empty_row_colour(row); });
    window_.show_cell(row, ids::kColBin, job.image_file);
  }
  if (length > 0) {
    window_.show_cell(row, ids::kColVidPid, values.vid_pid);
    // The values this port took; a port that took none shows none.
    window_.show_cell(row, ids::kColSerial, job.serial);
    window_.show_cell(row, ids::kColSerial + 1, job.manufacturer);
    window_.show_cell(row, ids::kColSerial + 2, job.product);
  }
  job.image_length = length;
  job.done = 1;
  job.flash_type = burner_.flash_type(job);
  // A job without an image still runs: its download fails and the port ends
  // in 27 like any other failed download.
  open_port_record(row);
  burner_.store(job);
  return true;
}

// Gives either a full head of 64 KiB or an empty one. Without a link or after a failed read the
// 0xFF filling is cleared, so it cannot pass for flash contents.
void BatchRunner::read_flash_head(PortJob& job, std::vector<uint8_t>& head) {
  head.assign(kFlashHeadSize, 0xFF);
  flash::XuLink* link = job.fc != nullptr ? job.fc->link() : nullptr;
  if (link == nullptr || !flash::read_parallel(*link, head, kFlashHeadSize)) head.clear();
}

// Looks at the stop flag only after the full sleep, so a stop takes effect up to `ms` later. False
// means stop.
bool BatchRunner::pause_ms(uint32_t ms) {
  clock::sleep_ms(ms);
  return !stopping_.load();
}

// Returns true once each port taking part is in one of the states with its download ended, which
// is at once when no port takes part. There is no time limit: a port that never gets there keeps
// the batch waiting until a stop, which gives false.
bool BatchRunner::wait_for_states(std::initializer_list<uint8_t> states) {
  for (;;) {
    window_.update_rows();
    if (stopping_.load()) return false;
    bool all = true;
    for (int row = 0; row < kPortCount; ++row) {
      if (!ports_.taking_part[static_cast<size_t>(row)]) continue;
      fail_cleared_row(row);
      const PortJob& job = ports_.jobs[static_cast<size_t>(row)];
      const uint8_t state = job.state.load();
      if (std::find(states.begin(), states.end(), state) == states.end() || !job.download_ended.load()) all = false;
    }
    if (all) return true;
  }
}

// No phase of a batch leaves a row ready or empty: one found so after its
// download has ended was cleared under the batch, and would never reach the
// states waited for. It fails, so that the batch ends.
void BatchRunner::fail_cleared_row(int row) {
  PortJob& job = ports_.jobs[static_cast<size_t>(row)];
  const uint8_t state = job.state.load();
  // The flag stays up after the download, so a row cleared during the verify is caught as well.
  if (!job.download_ended.load() || (state != kPortReady && state != kPortEmpty)) return;
  // Both waits, for the downloads and for the verifies, list this state.
  job.state = kPortFailed;
  job.done = 1;
  window_.log(format("Camera No. %.2d: its row was cleared during the batch; it fails.\r\n", row + 1));
  window_.show_log();
}

// Each cycle counts into the window's own camera list: the cameras came back
// as new devices, and the binding after the recount walks this list. (Every
// count pauses after binding each camera, so counting twice would cost a
// third of a second per port.)
bool BatchRunner::recount_cameras(bool warn) {
  uint32_t found = 0;
  for (int r = 0; r < kRecountCycles; ++r) {
    window_.log(std::to_string(kRecountCycles - r));
    window_.show_log();
    discard(ports_.scan.recount(found), "a failed count leaves the list empty, which the count below reports");
    // Only the exact number ends the wait; too many cameras count on like too few.
    if (static_cast<int>(found) == ports_.scan.expected_count()) {
      window_.log("\r\n\r\n");
      window_.show_log();
      return true;
    }
    for (int dot = 0; dot < 2; ++dot) {
      if (!pause_ms(kRecountDotMs)) return false;
      window_.log(".");
      window_.show_log();
    }
    // Breaks the line after r = 5, 10, 15, 20 and 25, that is after the countdown numbers 25, 20,
    // 15, 10 and 5.
    if (r > 0 && r % 5 == 0) window_.log("\r\n");
    if (!pause_ms(kRecountRestMs)) return false;
  }
  if (warn) {
    window_.log(format("\r\n*Warning : Only found %d devices..\r\n\r\n", static_cast<int>(found)));
  }
  window_.show_log();
  return false;
}

// Takes the batch through its phases: downloads, recount and binding, preview, verify, verdicts.
// Every way out goes through finish(), so a stopped or broken-off batch also releases its camera
// locks and tells the window that it ended.
void BatchRunner::supervise() {
  timeline::ThreadTimeline timed(port_timelines());
  if (!wait_for_states({kPortComplete, kPortError, kPortFailed})) return finish();
  timeline::enter(timeline::Phase::kRestartRefind);
  for (int row = 0; row < kPortCount; ++row) {
    if (!ports_.taking_part[static_cast<size_t>(row)]) continue;
    PortJob& job = ports_.jobs[static_cast<size_t>(row)];
    job.done = 1;
    window_.log(format(
        job.state.load() == kPortComplete ? "Camera No. %.2d Download OK.\r\n" : "Camera No. %.2d Download Fail.\r\n",
        row + 1));
    window_.show_log();
  }
  window_.update_rows();
  window_.log("All Download Finished\r\n\r\n");
  window_.show_log();
  if (!pause_ms(kAfterDownloadsMs)) return finish();
  window_.log("Waiting devices ready...\r\n");
  window_.show_log();
  if (settings_.parallel_flash.burn && !pause_ms(kParallelSettleMs)) return finish();
  // The result is not needed: missing cameras do not end the batch, only an empty list or a failed
  // binding does, and a stop is checked next.
  recount_cameras(true);
  if (stopping_.load()) return finish();

  const size_t count = ports_.scan.listed_count();
  // Noted right after the recount; the returned flags below are set from this, not from a look at
  // the list after preview and verify.
  const std::array<bool, kPortCount> back = ports_.scan.listed_rows();
  if (count == 0 || ports_.scan.bind_cameras_to_ports() != kOk) {
    window_.log("* device enumeration fail, stop progress.\r\n");
    return finish();
  }
  if (settings_.preview.on) window_.preview_ports();
  if (stopping_.load()) return finish();
  if (settings_.batch.verify) verify_ports();
  if (stopping_.load()) return finish();
  for (int row = 0; row < kPortCount; ++row) {
    if (!ports_.taking_part[static_cast<size_t>(row)]) continue;
    PortJob& job = ports_.jobs[static_cast<size_t>(row)];
    job.returned = back[static_cast<size_t>(row)];
    // A stop jumps past this loop, so the verdicts then rest on the states in which the ports were
    // left.
    job.state = final_state(job.state.load());
    job.done = 1;
  }
  finish();
}

// Starts one read-back worker for each port that has not failed and waits for them all. A stop
// returns early, and supervise() checks the flag after the call.
void BatchRunner::verify_ports() {
  window_.log("=== Operation : FW Verify ===\r\n");
  window_.show_log();
  if (!pause_ms(kBeforeVerifyMs)) return;
  for (int row = 0; row < kPortCount; ++row) {
    if (!ports_.taking_part[static_cast<size_t>(row)]) continue;
    PortJob& job = ports_.jobs[static_cast<size_t>(row)];
    uint8_t state = job.state.load();
    if (state == kPortError || state == kPortPreviewFailed || state == kPortFailed) {
      // The wait below does not list kPortError or kPortPreviewFailed; a port left in one of them
      // would keep it from ending.
      job.state = kPortFailed;
      job.done = 1;
      continue;
    }
    // Parallel ports begin their verify about 1010 ms apart, the others about 10 ms.
    if (settings_.parallel_flash.burn && !pause_ms(1000)) return;
    // Set before the worker exists, or it could overwrite the worker's result and the wait would
    // never end.
    job.state = kPortVerifying;
    job.done = 0;
    {
      std::lock_guard lock(workers_mutex_);
      workers_.emplace_back([this, &job] {
        timeline::ThreadTimeline timed(&job.record.timeline());
        timeline::enter(timeline::Phase::kReadBackVerify);
        // Stays undecided when the row has no camera bound.
        camera::FamilyCode family = camera::FamilyCode::kUndecided;
        if (job.cam != nullptr) discard(job.cam->read_family(family), "an open camera always has a family");
        // A parallel batch verifies all its ports with one family, whatever the camera reported.
        bool equal = burner_.verify(job, settings_.parallel_flash.burn ? families::parallel_flash_family() : family);
        if (equal) job.progress = 100;
        // Written after the progress, as this state is what the supervisor waits for.
        job.state = equal ? kPortVerifyEqual : kPortVerifyDiffers;
      });
    }
    window_.log(format("Camera No. %.2d Verifing...\r\n", row + 1));
    window_.show_log();
    clock::sleep_ms(kWorkerStartGapMs);
  }
  if (!wait_for_states({kPortVerifyDiffers, kPortVerifyEqual, kPortFailed})) return;
  window_.update_rows();
  window_.log("All Verify Finished\r\n\r\n");
  window_.show_log();
}

// The supervisor's last step. The verdicts read job.returned, so returning cameras are confirmed
// before them, which a stopped batch skips. No thread is joined here: the workers stay in the list
// for join_workers().
void BatchRunner::finish() {
  if (!stopping_.load()) confirm_returned_cameras();
  // Held since prepare_port(), through restart and verify, so that no other process takes a camera
  // in between.
  for (PortJob& job : ports_.jobs) job.camera_lock.reset();
  give_verdicts();
  window_.update_rows();
  record_ports();
  ports_.mode = kModeFinished;
  window_.log("All Operation Finished\r\n=========================\r\n\r\n");
  window_.show_log();
  window_.on_ui(window_.batch_ended);
  burning_ = false;
}

// Every row that had a camera gets a verdict in words, and the log a line
// that sums the batch up.
void BatchRunner::give_verdicts() {
  // Unknown cameras have no row and are counted up front: 2 of them and one row left out give "3
  // left out".
  int passed = 0, failed = 0, left_out = static_cast<int>(unknown_at_burn_);
  for (int row = 0; row < kPortCount; ++row) {
    const auto r = static_cast<size_t>(row);
    const PortJob& job = ports_.jobs[r];
    const RowVerdict verdict =
        row_verdict(ports_.taking_part[r], ports_.present[r], job.state.load(), job.returned.load());
    ports_.verdicts[r] = static_cast<uint8_t>(verdict);
    // Each comparison adds 0 or 1; a row with another verdict, such as kNone, enters no sum.
    passed += verdict == RowVerdict::kPassed;
    failed += verdict == RowVerdict::kFailed;
    left_out += verdict == RowVerdict::kLeftOut;
    if (verdict == RowVerdict::kFailed) {
      show_given_values(row);
      window_.clear_preview_verdict(row);
    }
  }
  window_.log(format("Batch: %d passed, %d failed, %d left out.\r\n", passed, failed, left_out));
}

// A failed port's camera may not hold the values it took.
void BatchRunner::show_given_values(int row) {
  const PortJob& job = ports_.jobs[static_cast<size_t>(row)];
  // In the order of the columns from kColSerial on, as prepare_port() fills them.
  const std::string* values[] = {&job.serial, &job.manufacturer, &job.product};
  for (int s = 0; s < 3; ++s) {
    const std::string& value = *values[s];
    // Such a cell keeps its text; a serial "A100" becomes "not confirmed: A100".
    if (value.empty() || value == "*NO update*") continue;
    window_.show_cell(row, ids::kColSerial + s, "not confirmed: " + value);
  }
}

}  // namespace burnbox::multi
