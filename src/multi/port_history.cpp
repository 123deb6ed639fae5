// The multi-camera window's record of each port's job in the station's burn
// history: started when the port's image is prepared, written when the
// sequence ends, with the port's final state.
#include "base/discard.h"
#include "base/text.h"
#include "history/image_hash.h"
#include "line/serial_reuse.h"
#include "multi/batch_runner.h"
#include "multi/job_image.h"
#include "platform/folders.h"

namespace burnbox::multi {
namespace {

struct RuleColumn {
  config::StringKind kind;
  const char* name;
  std::string PortJob::*value;
};

constexpr RuleColumn kRuleColumns[] = {{config::StringKind::kSerialNumber, "serial", &PortJob::serial},
                                       {config::StringKind::kManufacturer, "manufacturer", &PortJob::manufacturer},
                                       {config::StringKind::kProduct, "product", &PortJob::product}};

}  // namespace

void BatchRunner::start_port_record(int row) {
  PortJob& job = ports_.jobs[static_cast<size_t>(row)];
  job.record.start();
  job.record.record().source = history::JobSource::kMultiWindow;
}

// The camera as it is before the burn and what its prepared image gives it.
void BatchRunner::note_port_camera(int row, const PortCamera& camera) {
  PortJob& job = ports_.jobs[static_cast<size_t>(row)];
  history::BurnRecord& r = job.record.record();
  r.hub = camera.identity.hub_id;
  r.port = camera.identity.port;
  r.device_id = camera.identity.device_id;
  r.family = camera::letter(camera.family);
  r.flash_type = camera.flash_type.number();
  r.before.vid = camera.identity.vid;
  r.before.pid = camera.identity.pid;
  r.before.bcd = camera.identity.bcd_device;
  if (camera::Camera* cam = ports_.scan.camera(row)) {
    discard(cam->read_current_strings(&r.before.manufacturer, &r.before.product, &r.before.serial),
            "the history keeps empty strings for a camera that did not answer");
  }
  const std::filesystem::path image = platform::program_folder() / job.image_file;
  std::error_code error;
  r.image_file = std::filesystem::is_regular_file(image, error) ? image.string() : job.image_file;
  r.image_sha256 = history::file_sha256(r.image_file);
  // What the prepared image gives the camera, until the camera itself tells
  // (confirm_returned_cameras).
  r.after = {};
  r.after.vid = job.new_vid;
  r.after.pid = job.new_pid;
  r.after.bcd = job.new_bcd;
  r.rule_values.clear();
  for (const RuleColumn& column : kRuleColumns) {
    const config::StringRule& rule = settings_.strings[column.kind];
    if (!config::rewrites_string(rule) || (job.*column.value).empty()) continue;
    r.rule_values.push_back({.kind = column.name, .file = rule.file, .value = job.*column.value});
  }
  for (const history::RuleValue& value : r.rule_values) {
    if (value.kind == "serial") r.after.serial = value.value;
    if (value.kind == "manufacturer") r.after.manufacturer = value.value;
    if (value.kind == "product") r.after.product = value.value;
  }
}

// The port's job is about to write its camera: its record is kept from now
// on, whatever ends the process.
void BatchRunner::open_port_record(int row) { (void)ports_.jobs[static_cast<size_t>(row)].record.open(); }

std::vector<timeline::JobTimeline*> BatchRunner::port_timelines() {
  std::vector<timeline::JobTimeline*> timelines;
  for (int row = 0; row < kPortCount; ++row) {
    if (ports_.taking_part[static_cast<size_t>(row)])
      timelines.push_back(&ports_.jobs[static_cast<size_t>(row)].record.timeline());
  }
  return timelines;
}

void BatchRunner::record_ports() {
  for (int row = 0; row < kPortCount; ++row) {
    PortJob& job = ports_.jobs[static_cast<size_t>(row)];
    if (!ports_.taking_part[static_cast<size_t>(row)] || !job.record.started()) continue;
    const uint8_t state = job.state.load();
    job.record.record().port_state = state;
    history::Recorded recorded = job.record.finish(state == kPortPassed && job.returned.load());
    const std::string line_job = job.line_job != nullptr ? job.line_job->job_id() : std::string();
    send_port_verdict(row, state == kPortPassed && job.returned.load());
    // The serial may be another camera's on the line, beyond this station.
    if (recorded.warning.empty())
      recorded.warning = line::line_serial_reuse_warning(line_settings_.settings, line_job, job.record.record());
    if (!recorded.error.empty()) window_.log(recorded.error + "\r\n");
    if (!recorded.warning.empty()) window_.log(format("Camera No. %.2d: %s\r\n", row + 1, recorded.warning.c_str()));
  }
}

}  // namespace burnbox::multi
