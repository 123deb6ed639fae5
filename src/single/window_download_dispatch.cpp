#include "single/window_download_dispatch.h"

#include <chrono>

#include "base/clock.h"
#include "camera/firmware_protection.h"
#include "config/stress_log.h"
#include "flash/command_table_loader.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "single/exit_codes.h"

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

void WindowDownloadDispatch::download() {
  if (window_.ended()) return;
  if (runners_.stress.under_way()) {
    view_->set_text(ids::kDownload, "Canceling.");
    view_->set_enabled(ids::kDownload, false);
    runners_.stress.cancel();
    return;
  }
  // A dump drives the camera from its own thread; a job must not join in.
  if (window_.selected() == nullptr || window_.camera_taken()) return;
  // The camera is driven by one thread at a time: the family 'l' flash read
  // beside the window ends first, waited for without holding the window.
  if (!runners_.flash_head_read.ready()) {
    wait_for_flash_info(AfterFlashInfo::kDownloadAll);
    return;
  }
  runners_.flash_head_read.finish();
  WindowCamera& cam = *window_.selected();
  const config::SingleWindowSettings& settings = state_.settings;
  flash::FlashType& flash_type = state_.flash_type;
  flash::XuLink& link = cam.link();
  if (settings.flash.sf_type == 0) flash_type = flash::detect_flash_type(link, cam.state());
  if (flash_type == flash::kFlashTypeUnknown && settings.burn.is_mcm == 0) {
    if (settings.flash.enable_extension == 1 &&
        flash::set_flash_type({link, cam.state(), flash::kFlashTypeCustom}) == kOk) {
      flash_type = flash::kFlashTypeCustom;
    } else if (view_->message_box("Unknown flash type!\nDo you really want to download?", "Warning",
                                  ui::MessageIcon::kWarning, ui::MessageButtons::kYesNo) != ui::Answer::kYes) {
      if (state_.command_line.command_line_mode)
        window_.end_process(kExitUnknownFlash, "Unknown flash type, download refused");
      return;
    } else {
      state_.job_flash_type = flash::FlashType{};
    }
  }
  if (camera::is_firmware_protected(cam.channel())) {
    window_.log("\r\n *** This device is protected *** \r\n");
    // Unattended, nobody would ever see the refusal.
    if (state_.command_line.command_line_mode) {
      window_.status_line(" This device is protected.");
      window_.end_process(kExitJobFailed, "This device is protected.");
    }
    return;
  }
  if (settings.start.download_all == 1) {
    state_.last_device = false;
    window_.select_row_then(0, [this] { start_dispatch(); });
    return;
  }
  state_.last_device = true;
  start_dispatch();
}

void WindowDownloadDispatch::start_for_command_line(uint32_t delay_ms) {
  command_line_start_ = true;
  view_->set_timer(timers::kDispatch, delay_ms);
}

void WindowDownloadDispatch::start_dispatch() {
  runners_.stress.reset();
  if (view_->checked(ids::kStressCheck) && !runners_.stress.set_up()) return;
  start_walk();
  command_line_start_ = false;
  view_->set_timer(timers::kDispatch, kDispatchMs);
}

void WindowDownloadDispatch::start_walk() { runners_.walk.start(window_.listed_ports()); }

void WindowDownloadDispatch::on_dispatch_timer() {
  view_->kill_timer(timers::kDispatch);
  // A job that has ended is settled first (its rebuild of the list), even
  // when a slow machine lets a retry fall due before that. Its camera's lock
  // is held from its start until it has settled: a retry due in the pauses
  // after the verdict, before the settle timer runs, would find the camera
  // held and refuse it as another process's.
  if (runners_.job_runner.under_way()) {
    view_->set_timer(timers::kDispatch, kWalkPollMs);
    return;
  }
  if (command_line_start_) {
    command_line_start_ = false;
    if (state_.settings.start.download_all != 1 || !runners_.walk.progress().walking()) {
      download();
      return;
    }
  }
  if (view_->checked(ids::kStressCheck)) {
    runners_.stress.on_tick();
    return;
  }
  if (state_.settings.start.download_all == 0) {
    runners_.job_runner.start();
    return;
  }
  if (!window_.idle()) {
    view_->set_timer(timers::kDispatch, kWalkPollMs);
    return;
  }
  runners_.walk.next();
}

// Polls the family 'l' flash read every 100 ms, 30 times at most, on a
// timer of the window; then goes on with what waited for it.
void WindowDownloadDispatch::wait_for_flash_info(AfterFlashInfo then) {
  after_flash_info_ = then;
  flash_info_polls_ = 0;
  flash_info_wait_start_ = clock::now();
  view_->set_timer(timers::kFlashInfoWait, kFlashInfoPollMs);
}

void WindowDownloadDispatch::on_flash_info_timer() {
  if (!runners_.flash_head_read.ready()) {
    const bool polled_out = ++flash_info_polls_ >= kFlashInfoPolls;
    if (!polled_out || clock::now() - flash_info_wait_start_ < kFlashInfoPatience) return;
  }
  view_->kill_timer(timers::kFlashInfoWait);
  if (!runners_.flash_head_read.ready()) {
    window_.log("\r\n Internal Error, cannot get SF information.\r\n\r\n");
    window_.give_verdict(false, "Internal Error, cannot get SF information.");
    if (state_.command_line.command_line_mode)
      window_.end_process(kExitFlashInfoLate, "Internal Error, cannot get SF information.");
    if (after_flash_info_ == AfterFlashInfo::kContinueJob) runners_.walk.job_refused();
    return;
  }
  if (after_flash_info_ == AfterFlashInfo::kDownloadAll) {
    download();
  } else {
    runners_.job_runner.continue_after_flash_read();
  }
}

}  // namespace burnbox::single
