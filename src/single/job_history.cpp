// The single-camera window's record of each job in the station's burn
// history: started with the job, filled as the job takes its values, and
// written when the job has its verdict.
#include "base/text.h"
#include "config/burn_log.h"
#include "history/image_hash.h"
#include "image/image_layout.h"
#include "image/string_slot.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

const char* kind_name(config::StringKind kind) {
  switch (kind) {
    case config::StringKind::SerialNumber:
      return "serial";
    case config::StringKind::Manufacturer:
      return "manufacturer";
    case config::StringKind::Product:
      return "product";
  }
  return "serial";
}

std::string slot_or(const flash::ImageLayout& layout, int slot, const std::string& otherwise) {
  if (static_cast<size_t>(slot) >= layout.strings.size()) return otherwise;
  return flash::slot_text(layout.strings[static_cast<size_t>(slot)]);
}

}  // namespace

void SingleWindow::start_job_record() {
  jobRecord_.start();
  history::BurnRecord& r = jobRecord_.record();
  r.source = cmd_.cmdLineMode ? history::JobSource::kCommandLine : history::JobSource::kSingleWindow;
  std::error_code ignored;
  r.image_file = std::filesystem::absolute(imagePath, ignored).string();
  r.image_sha256 = history::file_sha256(imagePath);
}

void SingleWindow::note_rule_value(config::StringKind kind, const config::StringRule& rule, const std::string& value) {
  jobRecord_.record().rule_values.push_back({.kind = kind_name(kind), .file = rule.file, .value = value});
}

// The camera as it is before the job, and what the prepared image gives it.
void SingleWindow::note_job_camera() {
  history::BurnRecord& r = jobRecord_.record();
  r.hub = identity.hub_id;
  r.port = identity.port;
  r.device_id = identity.device_id;
  r.family = camera::letter(familyCode);
  r.flash_type = flashType;
  r.before = {.vid = identity.vid,
              .pid = identity.pid,
              .bcd = identity.bcd_device,
              .manufacturer = window_->text(ids::kCurManufacturer),
              .product = window_->text(ids::kCurProduct),
              .serial = window_->text(ids::kCurSerial)};
  r.after = {};
  r.after.vid = fileVid;
  r.after.pid = filePid;
  r.after.bcd = fileBcd;
  if (matchedSet >= 0 && static_cast<size_t>(matchedSet) < settings_.device_sets.size()) {
    const config::DeviceSet& set = settings_.device_sets[static_cast<size_t>(matchedSet)];
    if (set.new_vid != 0) r.after.vid = set.new_vid;
    if (set.new_pid != 0) r.after.pid = set.new_pid;
    if (set.new_bcd != 0) r.after.bcd = set.new_bcd;
  }
  r.after.manufacturer = slot_or(layout_, flash::kManufacturerString, r.before.manufacturer);
  r.after.product = slot_or(layout_, flash::kProductString, r.before.product);
  r.after.serial = slot_or(layout_, flash::kSerialString, r.before.serial);
  for (const history::RuleValue& value : r.rule_values) {
    if (value.kind == "serial") r.after.serial = value.value;
    if (value.kind == "manufacturer") r.after.manufacturer = value.value;
    if (value.kind == "product") r.after.product = value.value;
  }
}

// The record goes into the database beside the window: the write waits
// for the disk and for another station's write to the same file.
void SingleWindow::finish_job_record(bool succeeded, Step then) {
  if (!jobRecord_.started()) {
    then();
    return;
  }
  jobRecord_.record().exit_code = exitCode.load();
  after_work([this, succeeded, then = std::move(then)]() -> Step {
    history::Recorded recorded = jobRecord_.finish(succeeded);
    return [this, recorded = std::move(recorded), then] {
      if (!recorded.error.empty()) AppendLog(recorded.error + "\r\n");
      if (!recorded.warning.empty()) {
        AppendLog("\r\n *** " + recorded.warning + " ***\r\n");
        config::WriteBurnLog("  " + recorded.warning);
      }
      then();
    };
  });
}

}  // namespace burnbox::single
