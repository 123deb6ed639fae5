// The multi-camera window's "Burn-Mutiple": the checks before a batch, the
// batch deferred until the cameras are bound, and the end of its threads.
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
#include "platform/read_file.h"

namespace burnbox::multi {
namespace fs = std::filesystem;

namespace {

// A file that is missing, not a regular file or larger than `limit` gives no image.
std::optional<std::vector<uint8_t>> read_image_file(const fs::path& path, size_t limit) {
  std::string ignored;
  return platform::read_regular_file(path, ignored, limit);
}

constexpr size_t kGlobalImageSize = 65536;

// The global image: a file of that name in the program folder, else the
// name as given.
std::optional<fs::path> resolve_global_image(const std::string& name) {
  std::error_code error;
  fs::path in_folder = platform::program_folder() / name;
  if (fs::is_regular_file(in_folder, error)) return in_folder;
  if (fs::is_regular_file(name, error)) return fs::path(name);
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
    PortJob& job = rows_.jobs[static_cast<size_t>(row)];
    if (job.state.load() != kPortReady) continue;
    job.state = kPortError;
    window_->set_cell(ids::kPortList, row, ids::kColStatus, "Image too large.");
  }
  show_log();
  update_port_rows();
  window_->message_box(text, "Error", ui::MessageIcon::kError);
  return true;
}

void MultiWindow::burn_multiple() {
  if (batch_.burning()) return;
  if (defer_burn()) return;
  std::optional<fs::path> global_path = resolve_global_image(settings_.device_sets.bin);
  if (global_path && refuse_large_image(*global_path)) return;
  std::optional<std::vector<uint8_t>> global_image;
  if (global_path) global_image = read_image_file(*global_path, kGlobalImageSize);
  if (!global_image) {
    window_->message_box("Open BIN file failed.", "Error", ui::MessageIcon::kError);
    return;
  }
  if (scan_.expected_count() < 1) {
    window_->message_box("There is no camera, plug in or Re-Scan", "Error", ui::MessageIcon::kError);
    return;
  }
  stop_workers();  // the previous sequence has ended; reap its threads
  // A scan due from a plug event must not rebuild the cameras under the
  // workers.
  window_->kill_timer(ids::kScanTimer);
  for (int id : {ids::kPortSetting, ids::kRescan, ids::kBurn}) window_->set_enabled(id, false);
  {
    std::lock_guard lock(log_mutex_);
    log_.clear();
  }
  show_log();
  batch_.start(std::move(*global_image), scan_.cameras_on_unknown_ports().size());
}

// A burn asked for while the cameras are being counted, or before the scan
// has bound the cameras of rows a device change made ready, follows that
// scan (again while cameras keep arriving, a few times at most).
bool MultiWindow::defer_burn() {
  constexpr int kMostDeferrals = 8;
  if (!bus_.busy() && !scan_.unbound_ready_rows()) {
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
  if (!bus_.busy()) {
    window_->kill_timer(ids::kScanTimer);
    scan_in_background();
  }
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  bus_.run([] {},
           [this, alive] {
             window_->post([this, alive] {
               if (!*alive) return;
               burn_pending_ = false;
               burn_multiple();
             });
           });
  return true;
}

void MultiWindow::show_cell(int row, int column, std::string text) {
  on_ui([this, row, column, text = std::move(text)] { window_->set_cell(ids::kPortList, row, column, text); });
}

void MultiWindow::stop_workers() {
  batch_.request_stop();
  // The supervisor's thread starts the preparer: it ends first.
  batch_.join_supervisor();
  if (preparer_.joinable()) preparer_.join();
  changes_.join();
  bus_.join();
  batch_.join_workers();
}

}  // namespace burnbox::multi
