// The single-camera window's record of each job in the station's burn
// history: started with the job, filled as the job takes its values, and
// written when the job has its verdict.
#include "single/window_job_record.h"

#include "base/text.h"
#include "config/burn_log.h"
#include "config/stress_log.h"
#include "history/image_hash.h"
#include "image/image_layout.h"
#include "image/string_slot.h"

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

void WindowJobRecord::start(bool command_line, const std::string& image_path) {
  record_.start();
  history::BurnRecord& r = record_.record();
  r.source = command_line ? history::JobSource::kCommandLine : history::JobSource::kSingleWindow;
  std::error_code ignored;
  r.image_file = std::filesystem::absolute(image_path, ignored).string();
  r.image_sha256 = history::file_sha256(image_path);
}

void WindowJobRecord::note_rule_value(config::StringKind kind, const config::StringRule& rule,
                                      const std::string& value) {
  record_.record().rule_values.push_back({.kind = kind_name(kind), .file = rule.file, .value = value});
}

void WindowJobRecord::note_camera(const CameraSelection& selection, camera::FamilyCode family,
                                  flash::FlashType flash_type, const history::CameraIds& shown,
                                  const LoadedImage& image) {
  history::BurnRecord& r = record_.record();
  r.hub = selection.identity.hub_id;
  r.port = selection.identity.port;
  r.device_id = selection.identity.device_id;
  r.family = camera::letter(family);
  r.flash_type = flash_type.number();
  r.before = {.vid = selection.identity.vid,
              .pid = selection.identity.pid,
              .bcd = selection.identity.bcd_device,
              .manufacturer = shown.manufacturer,
              .product = shown.product,
              .serial = shown.serial};
  r.after = {};
  note_written_ids(image.file.bytes, false, image.string_block);
  r.after.manufacturer = slot_or(image.layout, image::kManufacturerString, r.before.manufacturer);
  r.after.product = slot_or(image.layout, image::kProductString, r.before.product);
  r.after.serial = slot_or(image.layout, image::kSerialString, r.before.serial);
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
void WindowJobRecord::note_written_ids(std::span<const uint8_t> written_image, bool string_block_written,
                                       const std::vector<uint8_t>& string_block) {
  image::UsbIds ids = window_.ids_image_gives(written_image);
  if (string_block_written) {
    if (std::optional<image::UsbIds> in_block = image::ids_in_identity_block(string_block)) ids = *in_block;
  }
  history::BurnRecord& r = record_.record();
  r.after.vid = ids.vid;
  r.after.pid = ids.pid;
  r.after.bcd = ids.bcd;
}

void WindowJobRecord::note_result(const JobSetup& ended, const std::vector<uint8_t>& string_block) {
  note_written_ids(ended.image, ended.string_block_written, string_block);
}

// The record is kept before the camera is written, beside the window (the
// write waits for the disk and for another process's write to the same
// file): whatever ends the process from then on, the job is in the
// history. Why it could not be kept is said when the job ends, where the
// record is written again.
void WindowJobRecord::open(WindowSequence::Step then) {
  sequence_.after_work([this, then = std::move(then)]() -> WindowSequence::Step {
    (void)record_.open();
    return then;
  });
}

// The window closes while its job runs: the job is finished first, its
// record completed with the job's own verdict, and the window ends with
// the code it holds (38 while a job runs).
void WindowJobRecord::finish_after_close(std::function<bool()> end_job, WindowSequence::Step then) {
  sequence_.after_work([this, end_job = std::move(end_job), then = std::move(then)]() -> WindowSequence::Step {
    const bool succeeded = end_job();
    record_.record().exit_code = window_.exit_code();
    history::Recorded recorded = record_.finish(succeeded);
    JobLineTake::Finished line = line_take_.finish(succeeded, window_.exit_code(), record_.record());
    if (recorded.warning.empty()) recorded.warning = std::move(line.reuse_warning);
    const std::string line_error = std::move(line.error);
    return [this, recorded = std::move(recorded), line_error, then] {
      report(recorded, line_error, false);
      then();
    };
  });
}

// The record goes into the database beside the window: the write waits
// for the disk and for another station's write to the same file.
void WindowJobRecord::finish(bool succeeded, WindowSequence::Step then) {
  if (!record_.started()) {
    then();
    return;
  }
  record_.record().exit_code = window_.exit_code();
  sequence_.after_work([this, succeeded, then = std::move(then)]() -> WindowSequence::Step {
    history::Recorded recorded = record_.finish(succeeded);
    JobLineTake::Finished line = line_take_.finish(succeeded, window_.exit_code(), record_.record());
    // The serial may be another camera's on the line, beyond this station.
    if (recorded.warning.empty()) recorded.warning = std::move(line.reuse_warning);
    const std::string line_error = std::move(line.error);
    return [this, recorded = std::move(recorded), line_error, then] {
      report(recorded, line_error, true);
      then();
    };
  });
}

void WindowJobRecord::report(const history::Recorded& recorded, const std::string& line_error,
                             bool warning_to_burn_log) {
  if (!recorded.error.empty()) report_unrecorded(recorded.error);
  if (!line_error.empty()) report_unrecorded(line_error);
  if (recorded.warning.empty()) return;
  window_.log("\r\n *** " + recorded.warning + " ***\r\n");
  if (warning_to_burn_log) config::write_burn_log("  " + recorded.warning);
}

// A job the history could not keep is said where the operator and the
// line's scripts look: the log box, the burn log and the run's log.
void WindowJobRecord::report_unrecorded(const std::string& text) {
  window_.log("\r\n *** " + text + " ***\r\n");
  config::write_burn_log("  " + text);
  config::write_status_line(" " + text, window_.record_mode());
}

}  // namespace burnbox::single
