#include <chrono>

#include "base/clock.h"
#include "camera/firmware_protection.h"
#include "config/stress_log.h"
#include "flash/command_table_loader.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "single/exit_codes.h"
#include "single/single_window.h"

// The Download button and the dispatch of the jobs it starts: one job, the
// Download ALL walk, or the stress test.
namespace burnbox::single {
namespace {

constexpr uint32_t kDispatchMs = 200;
constexpr uint32_t kWalkPollMs = 500;
constexpr uint32_t kFlashInfoPolls = 30;
constexpr uint32_t kFlashInfoPollMs = 100;
// The polls' time, also in real time: on a bench's shortened clock the polls
// pass in microseconds, and a read slowed only by the machine's load would
// be given up.
constexpr auto kFlashInfoPatience = std::chrono::milliseconds(kFlashInfoPolls * kFlashInfoPollMs);

}  // namespace

void SingleWindow::download_all() {
  if (ended_) return;
  if (stress_.under_way()) {
    window_->set_text(ids::kDownload, "Canceling.");
    window_->set_enabled(ids::kDownload, false);
    stress_.cancel();
    return;
  }
  // A dump drives the camera from its own thread; a job must not join in.
  if (selection_.camera == nullptr || flash_commands_.running()) return;
  // The camera is driven by one thread at a time: the family 'l' flash read
  // beside the window ends first, waited for without holding the window.
  if (!flash_head_read_.ready()) {
    wait_for_flash_info(AfterFlashInfo::kDownloadAll);
    return;
  }
  flash_head_read_.finish();
  WindowCamera& cam = *selection_.camera;
  flash::XuLink& link = cam.link();
  if (settings_.flash.sf_type == 0) flash_type_ = flash::detect_flash_type(link, cam.state());
  if (flash_type_ == flash::kFlashTypeUnknown && settings_.burn.is_mcm == 0) {
    if (settings_.flash.enable_extension == 1 &&
        flash::set_flash_type({link, cam.state(), flash::kFlashTypeCustom}) == kOk) {
      flash_type_ = flash::kFlashTypeCustom;
    } else if (window_->message_box("Unknown flash type!\nDo you really want to download?", "Warning",
                                    ui::MessageIcon::kWarning, ui::MessageButtons::kYesNo) != ui::Answer::kYes) {
      if (cmd_.command_line_mode) end_process(kExitUnknownFlash, "Unknown flash type, download refused");
      return;
    } else {
      job_flash_type_ = flash::FlashType{};
    }
  }
  if (camera::is_firmware_protected(cam.channel())) {
    append_log("\r\n *** This device is protected *** \r\n");
    // Unattended, nobody would ever see the refusal.
    if (cmd_.command_line_mode) {
      config::write_status_line(" This device is protected.", record_mode());
      end_process(kExitJobFailed, "This device is protected.");
    }
    return;
  }
  if (settings_.start.download_all == 1) {
    last_device_ = false;
    window_->select_row(ids::kCameraList, 0);
    select_camera_then([this] { start_download_all(); });
    return;
  }
  last_device_ = true;
  start_download_all();
}

void SingleWindow::start_download_all() {
  stress_.reset();
  if (window_->checked(ids::kStressCheck) && !stress_.set_up()) return;
  start_walk();
  command_line_start_ = false;
  window_->set_timer(timers::kDispatch, kDispatchMs);
}

void SingleWindow::start_walk() {
  std::vector<HubPort> listed;
  for (auto& cam : device_changes_.cameras()) {
    camera::CameraIdentity id;
    if (cam->opened() && cam->cam->read_identity(id) == kOk) listed.push_back({.hub_id = id.hub_id, .port = id.port});
  }
  walk_.start(std::move(listed));
}

void SingleWindow::on_dispatch_timer() {
  window_->kill_timer(timers::kDispatch);
  // A job that has ended is settled first (its rebuild of the list), even
  // when a slow machine lets a retry fall due before that. Its camera's lock
  // is held from its start until it has settled: a retry due in the pauses
  // after the verdict, before the settle timer runs, would find the camera
  // held and refuse it as another process's.
  if (job_runner_.under_way()) {
    window_->set_timer(timers::kDispatch, kWalkPollMs);
    return;
  }
  if (command_line_start_) {
    command_line_start_ = false;
    if (settings_.start.download_all != 1 || !walk_.progress().walking()) {
      download_all();
      return;
    }
  }
  if (window_->checked(ids::kStressCheck)) {
    stress_.on_tick();
    return;
  }
  if (settings_.start.download_all == 0) {
    job_runner_.start();
    return;
  }
  if (!idle_) {
    window_->set_timer(timers::kDispatch, kWalkPollMs);
    return;
  }
  walk_.next();
}

// Polls the family 'l' flash read every 100 ms, 30 times at most, on a
// timer of the window; then goes on with what waited for it.
void SingleWindow::wait_for_flash_info(AfterFlashInfo then) {
  after_flash_info_ = then;
  flash_info_polls_ = 0;
  flash_info_wait_start_ = clock::now();
  window_->set_timer(timers::kFlashInfoWait, kFlashInfoPollMs);
}

void SingleWindow::on_flash_info_timer() {
  if (!flash_head_read_.ready()) {
    const bool polled_out = ++flash_info_polls_ >= kFlashInfoPolls;
    if (!polled_out || clock::now() - flash_info_wait_start_ < kFlashInfoPatience) return;
  }
  window_->kill_timer(timers::kFlashInfoWait);
  if (!flash_head_read_.ready()) {
    append_log("\r\n Internal Error, cannot get SF information.\r\n\r\n");
    give_job_verdict(false, "Internal Error, cannot get SF information.");
    if (cmd_.command_line_mode) end_process(kExitFlashInfoLate, "Internal Error, cannot get SF information.");
    if (after_flash_info_ == AfterFlashInfo::kContinueJob) walk_.job_refused();
    return;
  }
  if (after_flash_info_ == AfterFlashInfo::kDownloadAll) {
    download_all();
  } else {
    job_runner_.continue_after_flash_read();
  }
}

}  // namespace burnbox::single
