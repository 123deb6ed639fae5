// The burn sequence of the multi-camera window: preparation on the window
// thread, one download worker per port, and the supervisor that waits for
// them, for the cameras to come back, and verifies.
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/discard.h"
#include "base/job_timeline.h"
#include "base/text.h"
#include "camera/count_cameras.h"
#include "families/facts_registry.h"
#include "flash/flash_type_table.h"
#include "flash/parallel_read.h"
#include "multi/job_image.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "platform/folders.h"

namespace burnbox::multi {
namespace fs = std::filesystem;

namespace {

constexpr size_t kGlobalImageSize = 65536;
constexpr size_t kSetImageSize = 262144;
constexpr uint32_t kWorkerStartGapMs = 10;
constexpr uint32_t kAfterDownloadsMs = 1000;
constexpr uint32_t kParallelSettleMs = 2000;
constexpr uint32_t kRecountDotMs = 300;
constexpr uint32_t kRecountRestMs = 400;
constexpr int kRecountCycles = 30;
constexpr uint32_t kBeforeVerifyMs = 1000;
constexpr uint32_t kFlashHeadSize = 0x10000;

std::optional<std::vector<uint8_t>> read_image(const fs::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > limit) return std::nullopt;
  return bytes;
}

// The global image: a file of that name in the program folder, else the
// name as given.
std::optional<fs::path> resolve_global_image(const std::string& name) {
  std::error_code error;
  fs::path in_folder = platform::program_folder() / name;
  if (fs::is_regular_file(in_folder, error)) return in_folder;
  if (fs::is_regular_file(name, error)) return fs::path(name);
  return std::nullopt;
}

// A device set's image: the name as given when such a file exists, else in
// the program folder.
std::optional<fs::path> resolve_set_image(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::error_code error;
  if (fs::is_regular_file(name, error)) return fs::path(name);
  fs::path in_folder = platform::program_folder() / name;
  if (fs::is_regular_file(in_folder, error)) return in_folder;
  return std::nullopt;
}

}  // namespace

// A global image larger than the window's buffer would be cut short: the
// ports that were to take it fail, and the log says which file and why.
bool MultiWindow::refuse_large_image(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  if (error || size <= kGlobalImageSize) return false;
  const std::string text = format("%s is %ju bytes; the multi-camera window takes images up to %zu bytes (64 KiB).",
                                  path.string().c_str(), size, kGlobalImageSize);
  append_log(text + "\r\n");
  for (int row = 0; row < kPortCount; ++row) {
    PortJob& job = jobs_[static_cast<size_t>(row)];
    if (job.state.load() != kPortReady) continue;
    job.state = kPortError;
    window_->set_cell(ids::kPortList, row, ids::kColStatus, "Image too large.");
  }
  show_log();
  update_port_rows();
  window_->message_box(text, "Error", ui::MessageIcon::kError);
  return true;
}

// Rows made ready by a device change wait for the scan that binds their
// cameras.
bool MultiWindow::unbound_ready_rows() {
  for (int row = 0; row < kPortCount; ++row) {
    const PortJob& job = jobs_[static_cast<size_t>(row)];
    if (job.state.load() == kPortReady && (job.cam == nullptr || !cameras_[static_cast<size_t>(row)])) return true;
  }
  return false;
}

void MultiWindow::burn_multiple() {
  if (burning_.load()) return;
  if (defer_burn()) return;
  std::optional<fs::path> global_path = resolve_global_image(settings_.bin);
  if (global_path && refuse_large_image(*global_path)) return;
  std::optional<std::vector<uint8_t>> global_image;
  if (global_path) global_image = read_image(*global_path, kGlobalImageSize);
  if (!global_image) {
    window_->message_box("Open BIN file failed.", "Error", ui::MessageIcon::kError);
    return;
  }
  if (expected_count_.load() < 1) {
    window_->message_box("There is no camera, plug in or Re-Scan", "Error", ui::MessageIcon::kError);
    return;
  }
  stop_workers();  // the previous sequence has ended; reap its threads
  // A scan due from a plug event must not rebuild the cameras under the
  // workers.
  window_->kill_timer(ids::kScanTimer);
  stopping_ = false;
  for (int id : {ids::kPortSetting, ids::kRescan, ids::kBurn}) window_->set_enabled(id, false);
  {
    std::lock_guard lock(log_mutex_);
    log_.clear();
  }
  show_log();
  for (PortJob& job : jobs_) {
    job.image_length = 0;
    job.flash_type = flash::kFlashTypeUnknown;
    job.checksums[0] = 0;
    job.checksums[1] = 1;
    job.progress = 0;
  }
  for (int row = 0; row < kPortCount; ++row) {
    const auto r = static_cast<size_t>(row);
    PortJob& job = jobs_[r];
    job.serial.clear();
    job.manufacturer.clear();
    job.product.clear();
    verdicts_[r] = static_cast<uint8_t>(RowVerdict::kNone);
    left_during_batch_[r] = false;
    taking_part_[r] = job.state.load() == kPortReady || silent_[r];
    // The ids and strings shown were the values to come: a port shows what
    // it takes.
    for (int column = ids::kColVidPid; column <= ids::kColSerial + 2; ++column)
      window_->set_cell(ids::kPortList, row, column, "");
  }
  unknown_at_burn_ = unknown_port_cameras_.size();
  mode_ = settings_.pf_burn == 1 ? kModeParallelBurning : kModeBurning;
  burning_ = true;
  append_log("=== Operation : Download FW ===\r\n");
  for (int row = 0; row < kPortCount; ++row) {
    if (silent_[static_cast<size_t>(row)]) fail_silent_port(row);
  }
  show_log();
  // Preparing a port reads its camera (registers, flash type, the head of
  // its flash) and takes its rule values: the supervisor's thread does it,
  // port by port, before it supervises, so that the window stays live.
  supervisor_ = std::thread([this, image = std::move(*global_image)] {
    start_downloads(image);
    if (settings_.pf_burn == 1 && !stopping_.load()) start_parallel_preparation();
    burn_supervisor();
  });
}

// A burn asked for while the cameras are being counted, or before the scan
// has bound the cameras of rows a device change made ready, follows that
// scan (again while cameras keep arriving, a few times at most).
bool MultiWindow::defer_burn() {
  constexpr int kMostDeferrals = 8;
  if (!bus_busy_.load() && !unbound_ready_rows()) {
    burn_deferrals_ = 0;
    return false;
  }
  if (burn_pending_) return true;  // one burn follows the scan, however often asked
  if (burn_deferrals_ >= kMostDeferrals) {
    burn_deferrals_ = 0;
    append_log("The cameras are not bound to their ports; press Re-Scan Device, then Burn-Mutiple.\r\n");
    show_log();
    return true;
  }
  ++burn_deferrals_;
  burn_pending_ = true;
  if (!bus_busy_.load()) {
    window_->kill_timer(ids::kScanTimer);
    scan_in_background();
  }
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  on_bus([] {},
         [this, alive] {
           window_->post([this, alive] {
             if (!*alive) return;
             burn_pending_ = false;
             burn_multiple();
           });
         });
  return true;
}

void MultiWindow::fail_silent_port(int row) {
  PortJob& job = jobs_[static_cast<size_t>(row)];
  job.progress = 0;
  job.state = kPortError;
  job.done = 1;
  append_log(format("Camera No. %.2d does not answer (not ready): it is not burned.\r\n", row + 1));
}

void MultiWindow::start_downloads(const std::vector<uint8_t>& global_image) {
  for (int row = 0; row < kPortCount; ++row) {
    if (!taking_part_[static_cast<size_t>(row)] || silent_[static_cast<size_t>(row)]) continue;
    if (stopping_.load()) return;
    PortJob& job = jobs_[static_cast<size_t>(row)];
    start_port_record(row);
    if (!prepare_port(row, global_image)) continue;
    job.download_ended = false;
    if (settings_.pf_burn == 1) continue;  // started together by timer 2309
    {
      std::lock_guard lock(workers_mutex_);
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
        job.download_ended = true;
      });
    }
    clock::sleep_ms(kWorkerStartGapMs);
  }
}

bool MultiWindow::prepare_port(int row, const std::vector<uint8_t>& global_image) {
  PortJob& job = jobs_[static_cast<size_t>(row)];
  if (job.cam == nullptr || !cameras_[static_cast<size_t>(row)]) {
    append_log(format("Camera No. %.2d has no camera bound to its port.\r\n", row + 1));
    job.progress = 0;
    job.state = kPortError;
    job.done = 1;
    return false;
  }
  camera::Camera& cam = *cameras_[static_cast<size_t>(row)];
  auto fail = [&](const char* bin_text) {
    show_cell(row, ids::kColBin, bin_text);
    job.progress = 0;
    job.state = kPortError;
    job.done = 1;
    return false;
  };
  std::vector<uint8_t> image;
  const config::DeviceSet* set = nullptr;
  if (settings_.find_device_in_set == 1) {
    std::string file;
    int index = device_set_for_camera(cam, settings_, file);
    if (index == -1) return fail("Load bin fail.");
    std::optional<fs::path> path = resolve_set_image(file);
    if (!path) return fail("bin not found!");
    std::optional<std::vector<uint8_t>> bytes = read_image(*path, kSetImageSize);
    if (!bytes) return fail("Load bin fail.");
    image = std::move(*bytes);
    set = &settings_.device_sets[static_cast<size_t>(index)];
    job.image_file = file;
  } else {
    if (settings_.device_sets.empty()) settings_.device_sets.resize(1);
    image = global_image;
    set = &settings_.device_sets[0];
    job.image_file = settings_.bin;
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
    append_log(format("Camera No. %.2d: the camera on %s is being burned by another process; it is not taken.\r\n",
                      row + 1, platform::camera_place(port_camera.identity.hub_id, port_camera.identity.port).c_str()));
    return fail("camera in use");
  }
  if (needs_flash_head(settings_, port_camera.family)) read_flash_head(job, port_camera.flash_head);
  RowValues values;
  std::string log;
  timeline::ThreadTimeline timed(&job.record.timeline());
  int32_t length = prepare_job_image(settings_, *set, port_camera, std::move(image), job, values, log);
  note_port_camera(row, port_camera);
  if (!log.empty()) append_log(log);
  if (settings_.find_device_in_set == 1) {
    on_ui([this, row] { set_row_colour(row, kEmptyRowColour); });
    show_cell(row, ids::kColBin, job.image_file);
  }
  if (length > 0) {
    show_cell(row, ids::kColVidPid, values.vid_pid);
    // The values this port took; a port that took none shows none.
    show_cell(row, ids::kColSerial, job.serial);
    show_cell(row, ids::kColSerial + 1, job.manufacturer);
    show_cell(row, ids::kColSerial + 2, job.product);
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

void MultiWindow::show_cell(int row, int column, std::string text) {
  on_ui([this, row, column, text = std::move(text)] { window_->set_cell(ids::kPortList, row, column, text); });
}

void MultiWindow::read_flash_head(PortJob& job, std::vector<uint8_t>& head) {
  head.assign(kFlashHeadSize, 0xFF);
  flash::XuLink* link = job.fc != nullptr ? job.fc->link() : nullptr;
  if (link == nullptr || !flash::read_parallel(*link, head, kFlashHeadSize)) head.clear();
}

bool MultiWindow::pause_ms(uint32_t ms) {
  clock::sleep_ms(ms);
  return !stopping_.load();
}

bool MultiWindow::wait_for_states(std::initializer_list<uint8_t> states) {
  for (;;) {
    update_port_rows();
    if (stopping_.load()) return false;
    bool all = true;
    for (int row = 0; row < kPortCount; ++row) {
      if (!taking_part_[static_cast<size_t>(row)]) continue;
      fail_cleared_row(row);
      const PortJob& job = jobs_[static_cast<size_t>(row)];
      const uint8_t state = job.state.load();
      if (std::find(states.begin(), states.end(), state) == states.end() || !job.download_ended.load()) all = false;
    }
    if (all) return true;
  }
}

// No phase of a batch leaves a row ready or empty: one found so after its
// download has ended was cleared under the batch, and would never reach the
// states waited for. It fails, so that the batch ends.
void MultiWindow::fail_cleared_row(int row) {
  PortJob& job = jobs_[static_cast<size_t>(row)];
  const uint8_t state = job.state.load();
  if (!job.download_ended.load() || (state != kPortReady && state != kPortEmpty)) return;
  job.state = kPortFailed;
  job.done = 1;
  append_log(format("Camera No. %.2d: its row was cleared during the batch; it fails.\r\n", row + 1));
  show_log();
}

// Each cycle counts into the window's own camera list: the cameras came back
// as new devices, and the binding after the recount walks this list. (Every
// count pauses after binding each camera, so counting twice would cost a
// third of a second per port.)
bool MultiWindow::recount_cameras(bool warn) {
  uint32_t found = 0;
  for (int r = 0; r < kRecountCycles; ++r) {
    append_log(std::to_string(kRecountCycles - r));
    show_log();
    discard(camera::count_cameras(list_, found), "a failed count leaves the list empty, which the count below reports");
    if (static_cast<int>(found) == expected_count_.load()) {
      append_log("\r\n\r\n");
      show_log();
      return true;
    }
    for (int dot = 0; dot < 2; ++dot) {
      if (!pause_ms(kRecountDotMs)) return false;
      append_log(".");
      show_log();
    }
    if (r > 0 && r % 5 == 0) append_log("\r\n");
    if (!pause_ms(kRecountRestMs)) return false;
  }
  if (warn) {
    append_log(format("\r\n*Warning : Only found %d devices..\r\n\r\n", static_cast<int>(found)));
  }
  show_log();
  return false;
}

void MultiWindow::burn_supervisor() {
  timeline::ThreadTimeline timed(port_timelines());
  if (!wait_for_states({kPortComplete, kPortError, kPortFailed})) return finish_burn();
  timeline::enter(timeline::Phase::kRestartRefind);
  for (int row = 0; row < kPortCount; ++row) {
    if (!taking_part_[static_cast<size_t>(row)]) continue;
    PortJob& job = jobs_[static_cast<size_t>(row)];
    job.done = 1;
    append_log(format(
        job.state.load() == kPortComplete ? "Camera No. %.2d Download OK.\r\n" : "Camera No. %.2d Download Fail.\r\n",
        row + 1));
    show_log();
  }
  update_port_rows();
  append_log("All Download Finished\r\n\r\n");
  show_log();
  if (!pause_ms(kAfterDownloadsMs)) return finish_burn();
  append_log("Waiting devices ready...\r\n");
  show_log();
  if (settings_.pf_burn == 1 && !pause_ms(kParallelSettleMs)) return finish_burn();
  recount_cameras(true);
  if (stopping_.load()) return finish_burn();

  const size_t count = list_.size();
  std::array<bool, kPortCount> back{};
  for (const camera::CameraListEntry& entry : list_.entries()) {
    int r = memory_.find_remembered_port(entry.identity.hub_id, entry.identity.port);
    if (r >= 0) back[static_cast<size_t>(r)] = true;
  }
  if (count == 0 || bind_cameras_to_ports(bind_family()) != kOk) {
    append_log("* device enumeration fail, stop progress.\r\n");
    return finish_burn();
  }
  if (settings_.preview == 1) preview_ports();
  if (stopping_.load()) return finish_burn();
  if (settings_.verify_fw == 1) verify_ports();
  if (stopping_.load()) return finish_burn();
  for (int row = 0; row < kPortCount; ++row) {
    if (!taking_part_[static_cast<size_t>(row)]) continue;
    PortJob& job = jobs_[static_cast<size_t>(row)];
    job.returned = back[static_cast<size_t>(row)];
    job.state = final_state(job.state.load());
    job.done = 1;
  }
  finish_burn();
}

void MultiWindow::verify_ports() {
  append_log("=== Operation : FW Verify ===\r\n");
  show_log();
  if (!pause_ms(kBeforeVerifyMs)) return;
  for (int row = 0; row < kPortCount; ++row) {
    if (!taking_part_[static_cast<size_t>(row)]) continue;
    PortJob& job = jobs_[static_cast<size_t>(row)];
    uint8_t state = job.state.load();
    if (state == kPortError || state == kPortPreviewFailed || state == kPortFailed) {
      job.state = kPortFailed;
      job.done = 1;
      continue;
    }
    if (settings_.pf_burn == 1 && !pause_ms(1000)) return;
    job.state = kPortVerifying;
    job.done = 0;
    {
      std::lock_guard lock(workers_mutex_);
      workers_.emplace_back([this, &job] {
        timeline::ThreadTimeline timed(&job.record.timeline());
        timeline::enter(timeline::Phase::kReadBackVerify);
        camera::FamilyCode family = camera::FamilyCode::kUndecided;
        if (job.cam != nullptr) discard(job.cam->read_family(family), "an open camera always has a family");
        bool equal = burner_.verify(job, settings_.pf_burn == 1 ? families::parallel_flash_family() : family);
        if (equal) job.progress = 100;
        job.state = equal ? kPortVerifyEqual : kPortVerifyDiffers;
      });
    }
    append_log(format("Camera No. %.2d Verifing...\r\n", row + 1));
    show_log();
    clock::sleep_ms(kWorkerStartGapMs);
  }
  if (!wait_for_states({kPortVerifyDiffers, kPortVerifyEqual, kPortFailed})) return;
  update_port_rows();
  append_log("All Verify Finished\r\n\r\n");
  show_log();
}

void MultiWindow::finish_burn() {
  if (!stopping_.load()) confirm_returned_cameras();
  for (PortJob& job : jobs_) job.camera_lock.reset();
  give_verdicts();
  update_port_rows();
  record_ports();
  mode_ = kModeFinished;
  append_log("All Operation Finished\r\n=========================\r\n\r\n");
  show_log();
  on_ui([this] {
    window_->set_enabled(ids::kPortSetting, true);
    window_->set_enabled(ids::kRescan, true);
  });
  burning_ = false;
}

// Every row that had a camera gets a verdict in words, and the log a line
// that sums the batch up.
void MultiWindow::give_verdicts() {
  int passed = 0, failed = 0, left_out = static_cast<int>(unknown_at_burn_);
  for (int row = 0; row < kPortCount; ++row) {
    const auto r = static_cast<size_t>(row);
    const PortJob& job = jobs_[r];
    const RowVerdict verdict = row_verdict(taking_part_[r], present_[r], job.state.load(), job.returned.load());
    verdicts_[r] = static_cast<uint8_t>(verdict);
    passed += verdict == RowVerdict::kPassed;
    failed += verdict == RowVerdict::kFailed;
    left_out += verdict == RowVerdict::kLeftOut;
    if (verdict == RowVerdict::kFailed) {
      show_given_values(row);
      clear_preview_verdict(row);
    }
  }
  append_log(format("Batch: %d passed, %d failed, %d left out.\r\n", passed, failed, left_out));
}

// A port that failed after its preview (its verify found the flash wrong)
// must not keep the preview's "OK" on its tile.
void MultiWindow::clear_preview_verdict(int row) {
  on_ui([this, row] {
    if (camera::CapturePreview* preview = previews_[static_cast<size_t>(row)].get()) preview->clear_verdict();
  });
}

// A failed port's camera may not hold the values it took.
void MultiWindow::show_given_values(int row) {
  const PortJob& job = jobs_[static_cast<size_t>(row)];
  const std::string* values[] = {&job.serial, &job.manufacturer, &job.product};
  for (int s = 0; s < 3; ++s) {
    const std::string& value = *values[s];
    if (value.empty() || value == "*NO update*") continue;
    show_cell(row, ids::kColSerial + s, "not confirmed: " + value);
  }
}

void MultiWindow::stop_workers() {
  stopping_ = true;
  // The supervisor's thread starts the preparer: it ends first.
  if (supervisor_.joinable()) supervisor_.join();
  if (preparer_.joinable()) preparer_.join();
  if (learner_.joinable()) learner_.join();
  if (bus_worker_.joinable()) bus_worker_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(workers_mutex_);
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  burning_ = false;
}

}  // namespace burnbox::multi
