// The single-camera window's record of each job in the station's burn
// history: started with the job, filled as the job takes its values, and
// written when the job has its verdict.
#include "base/text.h"
#include "config/burn_log.h"
#include "config/stress_log.h"
#include "history/image_hash.h"
#include "image/image_layout.h"
#include "image/string_slot.h"
#include "line/line_job.h"
#include "line/serial_reuse.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

const char* kind_name(config::StringKind kind) {
  switch (kind) {
    case config::StringKind::kSerialNumber:
      return "serial";
    case config::StringKind::kManufacturer:
      return "manufacturer";
    case config::StringKind::kProduct:
      return "product";
  }
  return "serial";
}

std::string slot_or(const image::ImageLayout& layout, int slot, const std::string& otherwise) {
  if (static_cast<size_t>(slot) >= layout.strings.size()) return otherwise;
  return image::slot_text(layout.strings[static_cast<size_t>(slot)]);
}

}  // namespace

void SingleWindow::start_job_record() {
  job_record_.start();
  history::BurnRecord& r = job_record_.record();
  r.source = cmd_.command_line_mode ? history::JobSource::kCommandLine : history::JobSource::kSingleWindow;
  std::error_code ignored;
  r.image_file = std::filesystem::absolute(image_path_, ignored).string();
  r.image_sha256 = history::file_sha256(image_path_);
}

void SingleWindow::note_rule_value(config::StringKind kind, const config::StringRule& rule, const std::string& value) {
  job_record_.record().rule_values.push_back({.kind = kind_name(kind), .file = rule.file, .value = value});
}

// The camera as it is before the job, and what the prepared image gives it.
void SingleWindow::note_job_camera() {
  history::BurnRecord& r = job_record_.record();
  r.hub = identity_.hub_id;
  r.port = identity_.port;
  r.device_id = identity_.device_id;
  r.family = camera::letter(family_code_);
  r.flash_type = flash_type_;
  r.before = {.vid = identity_.vid,
              .pid = identity_.pid,
              .bcd = identity_.bcd_device,
              .manufacturer = window_->text(ids::kCurManufacturer),
              .product = window_->text(ids::kCurProduct),
              .serial = window_->text(ids::kCurSerial)};
  r.after = {};
  note_written_ids(image_.bytes, false);
  r.after.manufacturer = slot_or(layout_, image::kManufacturerString, r.before.manufacturer);
  r.after.product = slot_or(layout_, image::kProductString, r.before.product);
  r.after.serial = slot_or(layout_, image::kSerialString, r.before.serial);
  for (const history::RuleValue& value : r.rule_values) {
    if (value.kind == "serial") r.after.serial = value.value;
    if (value.kind == "manufacturer") r.after.manufacturer = value.value;
    if (value.kind == "product") r.after.product = value.value;
  }
}

// A device set's new ids reach the camera only where the family's download
// writes them (into the image, or the string block it writes beside it): the
// record keeps the ids of what was written, as the camera enumerates with
// them after its restart.
void SingleWindow::note_written_ids(std::span<const uint8_t> written_image, bool string_block_written) {
  image::UsbIds ids = ids_image_gives(written_image);
  if (string_block_written) {
    if (std::optional<image::UsbIds> in_block = image::ids_in_identity_block(string_block_)) ids = *in_block;
  }
  history::BurnRecord& r = job_record_.record();
  r.after.vid = ids.vid;
  r.after.pid = ids.pid;
  r.after.bcd = ids.bcd;
}

void SingleWindow::note_job_result() {
  const JobSetup& ended = job_.setup();
  note_written_ids(ended.image, ended.string_block_written);
}

// The record is kept before the camera is written, beside the window (the
// write waits for the disk and for another process's write to the same
// file): whatever ends the process from then on, the job is in the
// history. Why it could not be kept is said when the job ends, where the
// record is written again.
void SingleWindow::open_job_record(Step then) {
  after_work([this, then = std::move(then)]() -> Step {
    (void)job_record_.open();
    return then;
  });
}

// The window closes while its job runs: the job is finished first, its
// record completed with the job's own verdict, and the window ends with
// the code it holds (38 while a job runs).
void SingleWindow::close_after_job() {
  window_->kill_timer(timers::kProgress);
  after_work([this]() -> Step {
    job_.join();
    note_job_result();
    job_record_.record().exit_code = exit_code_.load();
    history::Recorded recorded = job_record_.finish(job_.succeeded());
    const std::string line_job = line_job_ != nullptr ? line_job_->job_id() : std::string();
    const std::string line_error = finish_line_job(job_.succeeded());
    if (recorded.warning.empty())
      recorded.warning = line::line_serial_reuse_warning(line_settings_.settings, line_job, job_record_.record());
    return [this, recorded = std::move(recorded), line_error] {
      if (!recorded.error.empty()) report_unrecorded_job(recorded.error);
      if (!line_error.empty()) report_unrecorded_job(line_error);
      if (!recorded.warning.empty()) append_log("\r\n *** " + recorded.warning + " ***\r\n");
      end_process(exit_code_, "stopped during the job");
    };
  });
}

// The record goes into the database beside the window: the write waits
// for the disk and for another station's write to the same file.
void SingleWindow::finish_job_record(bool succeeded, Step then) {
  if (!job_record_.started()) {
    then();
    return;
  }
  job_record_.record().exit_code = exit_code_.load();
  after_work([this, succeeded, then = std::move(then)]() -> Step {
    history::Recorded recorded = job_record_.finish(succeeded);
    const std::string line_job = line_job_ != nullptr ? line_job_->job_id() : std::string();
    const std::string line_error = finish_line_job(succeeded);
    // The serial may be another camera's on the line, beyond this station.
    if (recorded.warning.empty())
      recorded.warning = line::line_serial_reuse_warning(line_settings_.settings, line_job, job_record_.record());
    return [this, recorded = std::move(recorded), line_error, then] {
      if (!recorded.error.empty()) report_unrecorded_job(recorded.error);
      if (!line_error.empty()) report_unrecorded_job(line_error);
      if (!recorded.warning.empty()) {
        append_log("\r\n *** " + recorded.warning + " ***\r\n");
        config::write_burn_log("  " + recorded.warning);
      }
      then();
    };
  });
}

// A job the history could not keep is said where the operator and the
// line's scripts look: the log box, the burn log and the run's log.
void SingleWindow::report_unrecorded_job(const std::string& text) {
  append_log("\r\n *** " + text + " ***\r\n");
  config::write_burn_log("  " + text);
  config::write_status_line(" " + text, record_mode());
}

}  // namespace burnbox::single
