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
  if (!stress_.start(window_->text(ids::kStressTimes), window_->selected_row(ids::kCameraList))) {
    window_->message_box("Please set test times", "Error", ui::MessageIcon::kError);
    return false;
  }
  window_->set_enabled(ids::kStressTimes, false);
  window_->set_text(ids::kStressProgress, format("%d / ", stress_.downloads()));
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

// The flash is read back and compared beside the window; the count and
// what the window shows follow on its thread.
void SingleWindow::stress_compare(bool with_failure_dump, Step then) {
  WindowCamera* cam = selected_camera_;
  after_work([this, cam, with_failure_dump, then = std::move(then)]() -> Step {
    const bool dump_written = stress_compare_flash(cam, with_failure_dump);
    return [this, dump_written, then] {
      if (!dump_written) {
        show_status(pictures::kFail);
        window_->set_progress(ids::kProgress, 100);
      }
      stress_.compared();
      then();
    };
  });
}

// False when the flash of a failed comparison could not be written to its
// file.
bool SingleWindow::stress_compare_flash(WindowCamera* cam, bool with_failure_dump) {
  const config::RecordMode mode = record_mode();
  config::write_status_line(" FW dump & compare.", mode);
  const int k = compare_flash(cam);
  if (k == -1) {
    config::write_status_line(" FW Compare success.", mode);
    return true;
  }
  config::write_status_line(format(" FW Compare fail %d", k), mode);
  if (!with_failure_dump || cam == nullptr) return true;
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
  if (out) return true;
  append_log("Create dump file : \"" + name + "\"\r\nfail. \r\n");
  return false;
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

void SingleWindow::stress_select_camera() {
  window_->select_row(ids::kCameraList, stress_.row());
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
  window_->set_text(ids::kStressProgress, format("%d / ", stress_.downloads()));
  window_->set_text(ids::kDownload, "Cancel test");
  window_->set_enabled(ids::kStressTimes, false);
  if (stress_.log_clear_due()) {
    std::lock_guard lock(log_mutex_);
    log_text_.clear();
  }
  stress_rearm();
}

void SingleWindow::stress_rearm() {
  if (stress_.wants_download() && !stress_.cancelled()) {
    window_->set_timer(timers::kDispatch, kStressPollMs);
  } else if (idle_) {
    window_->set_text(ids::kDownload, "Stress test");
    window_->set_enabled(ids::kStressTimes, true);
    window_->set_enabled(ids::kStressCheck, true);
    stress_.reset();
  } else {
    window_->set_timer(timers::kDispatch, kStressPollMs);
  }
}

// -1 when the camera's flash holds the image; otherwise the offset of the
// last difference (0 when the flash could not be read).
int SingleWindow::compare_flash(WindowCamera* camera) {
  if (camera == nullptr) return 1;
  WindowCamera& cam = *camera;
  std::vector<uint8_t> flash_copy(flash::kMaxImageSize, 0);
  bool read = false;
  if (camera::has_parallel_flash(cam.family())) {
    read = engine::read_parallel(cam, std::span<uint8_t>(flash_copy).first(kCompareRead));
  } else {
    read = engine::read_range(cam, std::span<uint8_t>(flash_copy).first(kCompareRead), job_flash_type_, 0,
                              kCompareRead) == kOk;
  }
  const config::RecordMode mode = record_mode();
  if (!read) {
    config::write_stress_log(" FAIL: read SF fail!", mode);
    return 0;
  }
  auto serial_area = [&] {
    flash::CameraFlashReader reader(cam.link(), job_flash_type_);
    return flash::serial_area_address(reader);
  };
  std::string text;
  const int result = last_flash_difference(std::move(flash_copy), image_.bytes, cam.family(), serial_area, text);
  config::write_stress_log(text, mode);
  return result;
}

}  // namespace burnbox::single
