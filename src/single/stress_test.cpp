#include <cstdlib>
#include <fstream>

#include "base/clock.h"
#include "base/text.h"
#include "config/stress_log.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"
#include "single/engine_calls.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr uint32_t kCompareRead = 0x10000;
constexpr uint32_t kStressPollMs = 500;
constexpr int kLogClearCycles = 50;

// A count typed by the operator: a signed decimal number and nothing else.
std::optional<int> parse_count(const std::string& text) {
  const std::string trimmed = trim(text);
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(trimmed.c_str(), &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

void mask(std::vector<uint8_t>& a, std::vector<uint8_t>& b, size_t from, size_t to) {
  for (size_t i = from; i < to && i < a.size() && i < b.size(); ++i) a[i] = b[i] = 0;
}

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
  std::optional<int> times = parse_count(window_->text(ids::kStressTimes));
  if (!times) {
    window_->message_box("Please set test times", "Error", ui::MessageIcon::Error);
    return false;
  }
  stressTimes_ = *times;
  window_->set_enabled(ids::kStressTimes, false);
  window_->set_text(ids::kStressProgress, format("%d / ", stressCount_));
  window_->set_enabled(ids::kStressCheck, false);
  const std::string flash_name = replace_all(window_->text(ids::kFlashName), '/', '_');
  config::WriteStressLog(
      format("\n=================== Stress test start ===================\nTotal Times : %d \nDevice Name : %s\nVID : "
             "0x%.4X \nPID : 0x%.4X \nBcdDevice : 0x%.4X\nDeviceID : %s \nFlash type : %s "
             "\n=========================================================\n",
             stressTimes_, identity.friendly_name.c_str(), identity.vid, identity.pid, identity.bcd_device,
             identity.device_id.c_str(), flash_name.c_str()),
      record_mode());
  return true;
}

void SingleWindow::stress_compare(bool with_failure_dump) {
  const config::RecordMode mode = record_mode();
  config::WriteStatusLine(" FW dump & compare.", mode);
  const int k = CompareFlash();
  if (k == -1) {
    config::WriteStatusLine(" FW Compare success.", mode);
  } else {
    config::WriteStatusLine(format(" FW Compare fail %d", k), mode);
    if (with_failure_dump && selectedCamera != nullptr) {
      std::vector<uint8_t> buffer(kCompareRead, 0xFF);
      engine::read_flash(*selectedCamera, buffer, sfType, kCompareRead);
      if (selectedCamera->family() == 'n') {
        busy = false;
        buffer.resize(2 * kCompareRead, 0xFF);
      }
      const std::string name = (programFolder_ / format("Test_%d_fail.bin", stressCount_)).string();
      std::ofstream out(name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
      out.close();
      if (!out) {
        AppendLog("Create dump file : \"" + name + "\"\r\nfail. \r\n");
        ShowStatus(pictures::kFail);
        window_->set_progress(ids::kProgress, 100);
      }
    }
  }
  ++compareCount_;
}

void SingleWindow::on_stress_timer() {
  if (!stressCancel_) window_->set_enabled(ids::kDownload, true);
  if (idle) {
    if (stressCancel_) {
      window_->set_text(ids::kDownload, "Stress test");
      window_->set_enabled(ids::kStressCheck, true);
      window_->set_enabled(ids::kStressTimes, true);
      stressCount_ = 0;
      compareCount_ = 0;
      window_->set_enabled(ids::kDownload, true);
    } else {
      AppendLog("\r\n\tStart stress test \r\n");
      clock::sleep_ms(300);
      if (stressCount_ < stressTimes_) {
        window_->select_row(ids::kCameraList, stressRow_);
        SelectCamera();
        if (ended_) return;
        clock::sleep_ms(300);
        if (compareCount_ < stressCount_) stress_compare(true);
        clock::sleep_ms(100);
        StartJob();
        if (ended_) return;
        ++stressCount_;
        config::WriteStressLog("=====================================", record_mode());
        config::WriteStressLog(format("Test times : %d / %d ", stressCount_, stressTimes_), record_mode());
        window_->set_text(ids::kStressProgress, format("%d / ", stressCount_));
        window_->set_text(ids::kDownload, "Cancel test");
        window_->set_enabled(ids::kStressTimes, false);
        if (stressCount_ % kLogClearCycles == 0) {
          std::lock_guard lock(logMutex_);
          logText.clear();
        }
      } else if (compareCount_ < stressCount_) {
        stress_compare(false);
      }
    }
  }
  if (stressCount_ < stressTimes_ && !stressCancel_) {
    window_->set_timer(timers::kDispatch, kStressPollMs);
  } else if (idle) {
    window_->set_text(ids::kDownload, "Stress test");
    window_->set_enabled(ids::kStressTimes, true);
    window_->set_enabled(ids::kStressCheck, true);
    stressCount_ = 0;
  } else {
    window_->set_timer(timers::kDispatch, kStressPollMs);
  }
}

// -1 when the camera's flash holds the image; otherwise the offset of the
// last difference (0 when the flash could not be read).
int SingleWindow::CompareFlash() {
  if (selectedCamera == nullptr) return 1;
  WindowCamera& cam = *selectedCamera;
  std::vector<uint8_t> flash_copy(flash::kMaxImageSize, 0);
  bool read = false;
  if (cam.family() == 'l') {
    read = engine::read_parallel(cam, std::span<uint8_t>(flash_copy).first(kCompareRead));
  } else {
    read = engine::read_range(cam, std::span<uint8_t>(flash_copy).first(kCompareRead), sfType, 0, kCompareRead) == 1;
  }
  const config::RecordMode mode = record_mode();
  if (!read) {
    config::WriteStressLog(" FAIL: read SF fail!", mode);
    return 0;
  }
  std::vector<uint8_t> expected = image.bytes;
  expected.resize(std::max(expected.size(), flash_copy.size()), 0);
  const size_t size = image.bytes.size();
  switch (cam.family()) {
    case 'h':
      mask(flash_copy, expected, 0x4000, 0x5000);
      mask(flash_copy, expected, 0x501F, 0x5020);
      break;
    case 'i':
      mask(flash_copy, expected, 0x5000, 0x6000);
      mask(flash_copy, expected, 0x6010, 0x6011);
      break;
    case 'l':
      break;
    default: {
      mask(flash_copy, expected, 2, 3);
      flash::CameraFlashReader reader(cam.link(), sfType);
      mask(flash_copy, expected, flash::serial_area_address(reader), size);
      break;
    }
  }
  std::string text;
  int result = -1;
  for (size_t i = 0; i < size; ++i) {
    if (flash_copy[i] != expected[i]) {
      text = format(" FAIL: 0x%.4zX not match! 0x%X != 0x%X (SRC)", i, flash_copy[i], expected[i]);
      result = static_cast<int>(i);
    }
  }
  config::WriteStressLog(text, mode);
  return result;
}

}  // namespace burnbox::single
