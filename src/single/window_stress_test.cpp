#include "single/window_stress_test.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/text.h"
#include "camera/family_facts.h"
#include "config/stress_log.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"
#include "single/dialog_ids.h"
#include "single/engine_calls.h"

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

bool WindowStressTest::set_up() {
  const camera::CameraIdentity& identity = window_.selection->identity;
  if (!counts_.start(view_->text(ids::kStressTimes), view_->selected_row(ids::kCameraList),
                     {.hub_id = identity.hub_id, .port = identity.port})) {
    view_->message_box("Please set test times", "Error", ui::MessageIcon::kError);
    return false;
  }
  view_->set_enabled(ids::kStressTimes, false);
  view_->set_text_color(ids::kStressProgress, {});
  view_->set_text(ids::kStressProgress, counts_.progress_text());
  view_->set_enabled(ids::kStressCheck, false);
  const std::string flash_name = replace_all(view_->text(ids::kFlashName), '/', '_');
  config::write_stress_log(
      format("\n=================== Stress test start ===================\nTotal Times : %d \nDevice Name : %s\nVID : "
             "0x%.4X \nPID : 0x%.4X \nBcdDevice : 0x%.4X\nDeviceID : %s \nFlash type : %s "
             "\n=========================================================\n",
             counts_.times(), identity.friendly_name.c_str(), identity.vid, identity.pid, identity.bcd_device,
             identity.device_id.c_str(), flash_name.c_str()),
      window_.record_mode());
  return true;
}

// The flash is read back and compared beside the window, with the image
// the cycle's download wrote (its strings, ids and the camera's own areas
// in it); the count and what the window shows follow on its thread.
void WindowStressTest::compare(bool with_failure_dump, WindowSequence::Step then) {
  WindowCamera* cam = window_.selection->camera;
  sequence_.after_work(
      [this, cam, with_failure_dump, burned = *window_.burned_image, then = std::move(then)]() -> WindowSequence::Step {
        const StressCompareOutcome outcome = compare_flash(cam, burned, with_failure_dump);
        return [this, outcome, then] {
          if (!outcome.dump_written) {
            window_.show_status(pictures::kFail);
            view_->set_progress(ids::kProgress, 100);
          }
          counts_.compared(outcome.matched);
          view_->set_text_color(ids::kStressProgress, counts_.compare_failures() > 0 ? kCompareFailInk : ui::Rgb{});
          view_->set_text(ids::kStressProgress, counts_.progress_text());
          if (!outcome.matched) show_compare_failure(outcome.detail);
          then();
        };
      });
}

// The camera does not hold what the cycle's download wrote: the cycle has
// failed, whatever the download's own verdict was, and the window says so.
void WindowStressTest::show_compare_failure(const std::string& detail) {
  std::string line = detail;
  std::replace(line.begin(), line.end(), '\n', ' ');
  window_.log(format("\r\n Test times %d: ", counts_.downloads()) + line + "\r\n");
  window_.fail_verdict(detail);
}

StressCompareOutcome WindowStressTest::compare_flash(WindowCamera* cam, const std::vector<uint8_t>& burned,
                                                     bool with_failure_dump) {
  const config::RecordMode mode = window_.record_mode();
  config::write_status_line(" FW dump & compare.", mode);
  std::string difference;
  const int k = burned.empty() ? kNothingDownloaded : last_difference(cam, burned, difference);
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
  (void)engine::read_flash(*cam, buffer, *window_.job_flash_type, kCompareRead);
  if (camera::runs_flash_loader(cam->family())) {
    window_.release_camera();
    buffer.resize(2 * kCompareRead, 0xFF);
  }
  const std::string name = (*window_.program_folder / format("Test_%d_fail.bin", counts_.downloads())).string();
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  out.close();
  if (!out) {
    window_.log("Create dump file : \"" + name + "\"\r\nfail. \r\n");
    outcome.dump_written = false;
  }
  return outcome;
}

// One turn of the test: after a pause the camera is selected again, its
// last download compared, and the next download started. The pauses run on
// the window's timers.
void WindowStressTest::on_tick() {
  if (!counts_.cancelled()) view_->set_enabled(ids::kDownload, true);
  if (!window_.idle()) {
    rearm();
    return;
  }
  if (counts_.cancelled()) {
    view_->set_text(ids::kDownload, "Stress test");
    view_->set_enabled(ids::kStressCheck, true);
    view_->set_enabled(ids::kStressTimes, true);
    counts_.reset();
    view_->set_enabled(ids::kDownload, true);
    rearm();
    return;
  }
  window_.log("\r\n\tStart stress test \r\n");
  sequence_.after_pause(kBeforeSelectMs, [this] {
    if (counts_.wants_download()) {
      select_camera();
      return;
    }
    if (counts_.wants_compare()) {
      compare(false, [this] { rearm(); });
      return;
    }
    rearm();
  });
}

// The tested camera is found by its hub port; while it is not listed (it
// restarts slowly, or was unplugged) no other camera is taken in its place.
void WindowStressTest::select_camera() {
  // A camera whose identity was not read is known by its row alone.
  const int row = counts_.camera().hub_id.empty() ? counts_.row() : window_.row_of(counts_.camera());
  if (row < 0) {
    if (counts_.note_camera_missing()) {
      window_.log(format("\r\n Stress test: waiting for the tested camera (hub %s port %d)\r\n",
                         counts_.camera().hub_id.c_str(), counts_.camera().port));
    }
    rearm();
    return;
  }
  counts_.camera_found();
  window_.select_row_then(row, [this] { sequence_.after_pause(kBeforeCompareMs, [this] { compare_and_start(); }); });
}

void WindowStressTest::compare_and_start() {
  const WindowSequence::Step start = [this] { sequence_.after_pause(kBeforeDownloadMs, [this] { start_download(); }); };
  if (counts_.wants_compare()) {
    compare(true, start);
    return;
  }
  start();
}

void WindowStressTest::start_download() {
  if (!window_.start_job()) return;
  counts_.download_started();
  config::write_stress_log("=====================================", window_.record_mode());
  config::write_stress_log(format("Test times : %d / %d ", counts_.downloads(), counts_.times()),
                           window_.record_mode());
  view_->set_text(ids::kStressProgress, counts_.progress_text());
  view_->set_text(ids::kDownload, "Cancel test");
  view_->set_enabled(ids::kStressTimes, false);
  if (counts_.log_clear_due()) window_.clear_log();
  rearm();
}

// The test is over once the last download has also been compared: a last
// job that waits for a rule file's lock has not made the window busy yet.
void WindowStressTest::rearm() {
  if (counts_.wants_download() && !counts_.cancelled()) {
    view_->set_timer(timers::kDispatch, kStressPollMs);
  } else if (window_.idle() && (!counts_.wants_compare() || counts_.cancelled())) {
    view_->set_text(ids::kDownload, "Stress test");
    view_->set_enabled(ids::kStressTimes, true);
    view_->set_enabled(ids::kStressCheck, true);
    counts_.reset();
  } else {
    view_->set_timer(timers::kDispatch, kStressPollMs);
  }
}

// -1 when the camera's flash holds `image`; otherwise the offset of the
// last difference (0 when the flash could not be read), told in `text`.
int WindowStressTest::last_difference(WindowCamera* camera, const std::vector<uint8_t>& image, std::string& text) {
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
    read = engine::read_range(cam, std::span<uint8_t>(flash_copy).first(length), *window_.job_flash_type, 0, length) ==
           kOk;
  }
  const config::RecordMode mode = window_.record_mode();
  if (!read) {
    text = " FAIL: read SF fail!";
    config::write_stress_log(text, mode);
    return 0;
  }
  auto serial_area = [&] {
    image::CameraFlashReader reader(cam.link(), *window_.job_flash_type);
    return image::serial_area_address(reader);
  };
  const int result = last_flash_difference(std::move(flash_copy), image, cam.family(), serial_area, text);
  config::write_stress_log(text, mode);
  return result;
}

}  // namespace burnbox::single
