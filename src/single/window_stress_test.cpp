#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/text.h"
#include "camera/family_facts.h"
#include "config/stress_log.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"
#include "single/engine_calls.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr uint32_t kCompareRead = 0x10000;
constexpr uint32_t kStressPollMs = 500;
constexpr uint32_t kBeforeSelectMs = 300;
constexpr uint32_t kBeforeCompareMs = 300;
constexpr uint32_t kBeforeDownloadMs = 100;
// A cycle whose download never ran has nothing the flash could match.
constexpr int kNothingDownloaded = 0;
constexpr ui::Rgb kCompareFailInk{210, 20, 20};

}  // namespace

void SingleWindow::stress_button_caption() {
  if (window_->checked(ids::kStressCheck)) {
    window_->set_text(ids::kDownload, "Stress Test");
  } else if (rework_) {
    window_->set_text(ids::kDownload, "Re-work");
  } else {
    window_->set_text(ids::kDownload, settings_.download_all == 1 ? "Download All" : "Download");
  }
}

bool SingleWindow::stress_set_up() {
  if (!stress_.start(window_->text(ids::kStressTimes), window_->selected_row(ids::kCameraList),
                     {.hub_id = identity_.hub_id, .port = identity_.port})) {
    window_->message_box("Please set test times", "Error", ui::MessageIcon::kError);
    return false;
  }
  window_->set_enabled(ids::kStressTimes, false);
  window_->set_text_color(ids::kStressProgress, {});
  window_->set_text(ids::kStressProgress, stress_.progress_text());
  window_->set_enabled(ids::kStressCheck, false);
  const std::string flash_name = replace_all(window_->text(ids::kFlashName), '/', '_');
  config::write_stress_log(
      format("\n=================== Stress test start ===================\nTotal Times : %d \nDevice Name : %s\nVID : "
             "0x%.4X \nPID : 0x%.4X \nBcdDevice : 0x%.4X\nDeviceID : %s \nFlash type : %s "
             "\n=========================================================\n",
             stress_.times(), identity_.friendly_name.c_str(), identity_.vid, identity_.pid, identity_.bcd_device,
             identity_.device_id.c_str(), flash_name.c_str()),
      record_mode());
  return true;
}

// The flash is read back and compared beside the window, with the image
// the cycle's download wrote (its strings, ids and the camera's own areas
// in it); the count and what the window shows follow on its thread.
void SingleWindow::stress_compare(bool with_failure_dump, Step then) {
  WindowCamera* cam = selected_camera_;
  after_work([this, cam, with_failure_dump, burned = burned_image_, then = std::move(then)]() -> Step {
    const StressCompareOutcome outcome = stress_compare_flash(cam, burned, with_failure_dump);
    return [this, outcome, then] {
      if (!outcome.dump_written) {
        show_status(pictures::kFail);
        window_->set_progress(ids::kProgress, 100);
      }
      stress_.compared(outcome.matched);
      window_->set_text_color(ids::kStressProgress, stress_.compare_failures() > 0 ? kCompareFailInk : ui::Rgb{});
      window_->set_text(ids::kStressProgress, stress_.progress_text());
      if (!outcome.matched) show_compare_failure(outcome.detail);
      then();
    };
  });
}

// The camera does not hold what the cycle's download wrote: the cycle has
// failed, whatever the download's own verdict was, and the window says so.
void SingleWindow::show_compare_failure(const std::string& detail) {
  std::string line = detail;
  std::replace(line.begin(), line.end(), '\n', ' ');
  append_log(format("\r\n Test times %d: ", stress_.downloads()) + line + "\r\n");
  give_job_verdict(false, detail);
}

StressCompareOutcome SingleWindow::stress_compare_flash(WindowCamera* cam, const std::vector<uint8_t>& burned,
                                                        bool with_failure_dump) {
  const config::RecordMode mode = record_mode();
  config::write_status_line(" FW dump & compare.", mode);
  std::string difference;
  const int k = burned.empty() ? kNothingDownloaded : compare_flash(cam, burned, difference);
  if (burned.empty()) {
    difference = " FAIL: no download to compare with";
    config::write_stress_log(difference, mode);
  }
  if (k == -1) {
    config::write_status_line(" FW Compare success.", mode);
    return {.matched = true, .dump_written = true, .detail = {}};
  }
  const std::string failure = format("FW Compare fail %d", k);
  config::write_status_line(" " + failure, mode);
  StressCompareOutcome outcome{.matched = false, .dump_written = true, .detail = failure};
  // The stress log's own wording, without its marker.
  if (std::string shown = trim(difference); !shown.empty()) {
    if (shown.rfind("FAIL: ", 0) == 0) shown.erase(0, 6);
    outcome.detail += "\n" + shown;
  }
  if (!with_failure_dump || cam == nullptr) return outcome;
  std::vector<uint8_t> buffer(kCompareRead, 0xFF);
  // The failure dump shows what could be read; 0xFF where nothing was.
  (void)engine::read_flash(*cam, buffer, job_flash_type_, kCompareRead);
  if (camera::runs_flash_loader(cam->family())) {
    busy_ = false;
    buffer.resize(2 * kCompareRead, 0xFF);
  }
  const std::string name = (program_folder_ / format("Test_%d_fail.bin", stress_.downloads())).string();
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  out.close();
  if (!out) {
    append_log("Create dump file : \"" + name + "\"\r\nfail. \r\n");
    outcome.dump_written = false;
  }
  return outcome;
}

// One turn of the test: after a pause the camera is selected again, its
// last download compared, and the next download started. The pauses run on
// the window's timers.
void SingleWindow::on_stress_timer() {
  if (!stress_.cancelled()) window_->set_enabled(ids::kDownload, true);
  if (!idle_) {
    stress_rearm();
    return;
  }
  if (stress_.cancelled()) {
    window_->set_text(ids::kDownload, "Stress test");
    window_->set_enabled(ids::kStressCheck, true);
    window_->set_enabled(ids::kStressTimes, true);
    stress_.reset();
    window_->set_enabled(ids::kDownload, true);
    stress_rearm();
    return;
  }
  append_log("\r\n\tStart stress test \r\n");
  after_pause(kBeforeSelectMs, [this] {
    if (stress_.wants_download()) {
      stress_select_camera();
      return;
    }
    if (stress_.wants_compare()) {
      stress_compare(false, [this] { stress_rearm(); });
      return;
    }
    stress_rearm();
  });
}

// The tested camera is found by its hub port; while it is not listed (it
// restarts slowly, or was unplugged) no other camera is taken in its place.
void SingleWindow::stress_select_camera() {
  // A camera whose identity was not read is known by its row alone.
  const int row = stress_.camera().hub_id.empty() ? stress_.row() : walk_row(stress_.camera());
  if (row < 0) {
    if (stress_.note_camera_missing()) {
      append_log(format("\r\n Stress test: waiting for the tested camera (hub %s port %d)\r\n",
                        stress_.camera().hub_id.c_str(), stress_.camera().port));
    }
    stress_rearm();
    return;
  }
  stress_.camera_found();
  window_->select_row(ids::kCameraList, row);
  select_camera_then([this] { after_pause(kBeforeCompareMs, [this] { stress_compare_and_start(); }); });
}

void SingleWindow::stress_compare_and_start() {
  const Step start = [this] { after_pause(kBeforeDownloadMs, [this] { stress_start_download(); }); };
  if (stress_.wants_compare()) {
    stress_compare(true, start);
    return;
  }
  start();
}

void SingleWindow::stress_start_download() {
  start_job();
  if (ended_) return;
  stress_.download_started();
  config::write_stress_log("=====================================", record_mode());
  config::write_stress_log(format("Test times : %d / %d ", stress_.downloads(), stress_.times()), record_mode());
  window_->set_text(ids::kStressProgress, stress_.progress_text());
  window_->set_text(ids::kDownload, "Cancel test");
  window_->set_enabled(ids::kStressTimes, false);
  if (stress_.log_clear_due()) {
    std::lock_guard lock(log_mutex_);
    log_text_.clear();
    job_log_from_ = 0;
  }
  stress_rearm();
}

// The test is over once the last download has also been compared: a last
// job that waits for a rule file's lock has not made the window busy yet.
void SingleWindow::stress_rearm() {
  if (stress_.wants_download() && !stress_.cancelled()) {
    window_->set_timer(timers::kDispatch, kStressPollMs);
  } else if (idle_ && (!stress_.wants_compare() || stress_.cancelled())) {
    window_->set_text(ids::kDownload, "Stress test");
    window_->set_enabled(ids::kStressTimes, true);
    window_->set_enabled(ids::kStressCheck, true);
    stress_.reset();
  } else {
    window_->set_timer(timers::kDispatch, kStressPollMs);
  }
}

// -1 when the camera's flash holds `image`; otherwise the offset of the
// last difference (0 when the flash could not be read), told in `text`.
int SingleWindow::compare_flash(WindowCamera* camera, const std::vector<uint8_t>& image, std::string& text) {
  if (camera == nullptr) return 1;
  WindowCamera& cam = *camera;
  std::vector<uint8_t> flash_copy(std::max<size_t>(image::kMaxImageSize, image.size()), 0);
  bool read = false;
  if (camera::has_parallel_flash(cam.family())) {
    read = engine::read_parallel(cam, std::span<uint8_t>(flash_copy).first(kCompareRead));
  } else {
    // As much as the image holds: bytes not read would differ on a good
    // camera.
    const auto length = static_cast<uint32_t>(std::max<size_t>(kCompareRead, image.size()));
    read = engine::read_range(cam, std::span<uint8_t>(flash_copy).first(length), job_flash_type_, 0, length) == kOk;
  }
  const config::RecordMode mode = record_mode();
  if (!read) {
    text = " FAIL: read SF fail!";
    config::write_stress_log(text, mode);
    return 0;
  }
  auto serial_area = [&] {
    image::CameraFlashReader reader(cam.link(), job_flash_type_);
    return image::serial_area_address(reader);
  };
  const int result = last_flash_difference(std::move(flash_copy), image, cam.family(), serial_area, text);
  config::write_stress_log(text, mode);
  return result;
}

}  // namespace burnbox::single
