#include "multi/port_scan.h"

#include "base/clock.h"
#include "base/discard.h"
#include "base/text.h"
#include "camera/count_cameras.h"
#include "definitions/custom_definition_list.h"
#include "families/facts_registry.h"
#include "multi/port_state.h"
#include "multi/silent_cameras.h"

namespace burnbox::multi {

namespace {

constexpr uint32_t kParallelOpenDelayMs = 1000;

}  // namespace

void PortScan::set_camera_setup(flash::MakerAssets assets, definitions::DefinitionKey key) {
  assets_ = std::move(assets);
  definition_key_ = key;
}

camera::FamilyCode PortScan::bind_family() const {
  return settings_.parallel_flash.burn ? families::parallel_flash_family() : camera::FamilyCode::kAny;
}

uint32_t PortScan::count_cameras() {
  uint32_t count = 0;
  // A failed count leaves the list empty: no camera to bind.
  (void)camera::count_cameras(list_, count);
  expected_count_ = static_cast<int>(count);
  return count;
}

Status PortScan::recount(uint32_t& found) { return camera::count_cameras(list_, found); }

std::array<bool, kPortCount> PortScan::present_marks() {
  count_cameras();
  std::array<bool, kPortCount> marks{};
  std::vector<camera::CameraListEntry> entries = list_.entries();
  for (size_t i = 0; i < entries.size() && i < kPortCount; ++i) {
    int r = memory_.find_remembered_port(entries[i].identity.hub_id, entries[i].identity.port);
    if (r >= 0) marks[static_cast<size_t>(r)] = true;
  }
  return marks;
}

std::array<bool, kPortCount> PortScan::listed_rows() const {
  std::array<bool, kPortCount> rows{};
  for (const camera::CameraListEntry& entry : list_.entries()) {
    int r = memory_.find_remembered_port(entry.identity.hub_id, entry.identity.port);
    if (r >= 0) rows[static_cast<size_t>(r)] = true;
  }
  return rows;
}

Status PortScan::bind_cameras_to_ports() {
  const camera::FamilyCode family = bind_family();
  Status result = kFail;
  size_t n = list_.size();
  for (size_t i = 0; i < n; ++i) {
    camera::Camera temporary(list_);
    Status opened = temporary.open(family, static_cast<int>(i));
    camera::CameraIdentity identity;
    if (opened == kOk) (void)temporary.read_identity(identity);
    if (identity.hub_id.empty()) {
      // A camera that cannot be opened is still placed by its list entry.
      if (auto entry = list_.entry(static_cast<int>(i))) identity = entry->identity;
    }
    // close always succeeds.
    (void)temporary.close();
    result = opened;
    int r = memory_.find_remembered_port(identity.hub_id, identity.port);
    if (r == -1) continue;
    PortJob& job = rows_.jobs[static_cast<size_t>(r)];
    if (opened != kOk) {
      job.state = kPortOpenFailed;
      continue;
    }
    if (!cameras_[static_cast<size_t>(r)]) make_row_camera(r);
    camera::Camera& cam = *cameras_[static_cast<size_t>(r)];
    // close always succeeds.
    (void)cam.close();
    result = cam.open(family, static_cast<int>(i));
    if (result == kOk) cam.publish();
    flash_cameras_[static_cast<size_t>(r)]->rebind();
    cam.hub_text = identity.hub_id;
  }
  return result;
}

void PortScan::make_row_camera(int row) {
  const auto r = static_cast<size_t>(row);
  flash_cameras_[r].reset();
  cameras_[r] = std::make_unique<camera::Camera>(list_);
  flash::EngineState state;
  state.load_own_definitions = definitions::station_definitions(definition_key_);
  flash_cameras_[r] = std::make_unique<flash::FlashCamera>(*cameras_[r], std::move(state));
  flash_cameras_[r]->assets = assets_;
}

PortScan::Findings PortScan::gather() {
  Findings findings;
  findings.count = count_cameras();
  if (findings.count == 0) {
    // No camera answered the count: no row stays ready from a device change.
    for (PortJob& job : rows_.jobs) {
      if (job.state.load() == kPortReady) job.state = kPortEmpty;
    }
    return findings;
  }
  for (int row = 0; row < kPortCount; ++row) make_row_camera(row);
  for (PortJob& job : rows_.jobs) job.reset();
  // A row whose camera does not open shows that in its state.
  (void)bind_cameras_to_ports();
  const std::array<bool, kPortCount> marks = present_marks();
  uint32_t k = 0;
  for (int row = 0; row < kPortCount && k < findings.count; ++row) {
    if (!marks[static_cast<size_t>(row)]) continue;
    findings.rows[static_cast<size_t>(row)].present = true;
    gather_row(row, static_cast<int>(k), findings.rows[static_cast<size_t>(row)]);
    ++k;
  }
  for (const camera::CameraListEntry& entry : list_.entries()) {
    if (memory_.find_remembered_port(entry.identity.hub_id, entry.identity.port) != -1) continue;
    findings.unknown.emplace_back(entry.friendly_name,
                                  "hub " + entry.identity.hub_id + " port " + std::to_string(entry.identity.port));
  }
  find_silent_cameras(findings);
  return findings;
}

void PortScan::gather_row(int row, int k, Row& found) {
  camera::Camera& cam = *cameras_[static_cast<size_t>(row)];
  camera::CameraIdentity identity;
  // An unread identity binds to no port.
  (void)cam.read_identity(identity);
  int r = memory_.find_remembered_port(identity.hub_id, identity.port);
  if (r == -1) return;  // a camera that did not open: see find_silent_cameras
  PortJob& job = rows_.jobs[static_cast<size_t>(row)];
  job.done = 0;
  job.state = k < settings_.batch.device_count ? kPortReady : kPortEmpty;
  job.port_index = row;
  job.remembered_index = r;
  job.hub_name = identity.hub_id;
  job.device_path = cam.engine ? cam.engine->device_path : std::string();
  job.cam = &cam;
  job.fc = flash_cameras_[static_cast<size_t>(row)].get();

  config::MultiWindowSettings::DeviceSets& sets = settings_.device_sets;
  std::string image_file;
  int set_index;
  if (!sets.find_device_in_set) {
    if (sets.sets.size() <= static_cast<size_t>(k)) sets.sets.resize(static_cast<size_t>(k) + 1);
    config::DeviceSet& set = sets.sets[static_cast<size_t>(k)];
    set.vid = identity.vid;
    set.pid = identity.pid;
    set.bcd = identity.bcd_device;
    set.rev = 0;
    if (sets.sets.empty()) sets.sets.resize(1);
    set_index = 0;
    image_file = sets.bin;
  } else {
    set_index = device_set_for_camera(cam, settings_, image_file);
  }
  if (set_index == -1) {
    found.bin_text = "Load bin fail.";
    return;
  }
  found.bin_text = image_file;
  RowValues values;
  std::string log;
  preview_job_values(settings_, sets.sets[static_cast<size_t>(set_index)], row, values, log);
  if (!log.empty()) log_(log);
  found.values = std::move(values);
}

// A camera that is there but does not answer (it did not open, or the count
// could not even check it) takes part in the burn and fails its port, so that
// a batch never passes with a port left out unnoticed.
void PortScan::find_silent_cameras(Findings& findings) {
  for (int row = 0; row < kPortCount; ++row) {
    Row& found = findings.rows[static_cast<size_t>(row)];
    if (rows_.jobs[static_cast<size_t>(row)].state.load() != kPortOpenFailed) continue;
    found.present = found.silent = true;
    const PortMemoryEntry& entry = memory_[row];
    found.where = "hub " + entry.hub_name + " port " + std::to_string(entry.port_number);
  }
  for (const camera::CameraIdentity& identity : silent_cameras(port_, list_.entries())) {
    const int r = memory_.find_remembered_port(identity.hub_id, identity.port);
    if (r < 0 || findings.rows[static_cast<size_t>(r)].present) continue;
    Row& found = findings.rows[static_cast<size_t>(r)];
    found.present = found.silent = true;
    found.where = "hub " + identity.hub_id + " port " + std::to_string(identity.port);
  }
  for (int row = 0; row < kPortCount; ++row) {
    const Row& found = findings.rows[static_cast<size_t>(row)];
    if (!found.silent) continue;
    rows_.jobs[static_cast<size_t>(row)].state = kPortOpenFailed;
    findings.log += format("Camera No. %.2d (%s) does not answer: it is not ready and cannot be burned.\r\n", row + 1,
                           found.where.c_str());
  }
}

void PortScan::keep(const Findings& findings) {
  unknown_port_cameras_.clear();
  for (const auto& [name, where] : findings.unknown) unknown_port_cameras_.push_back(where);
}

// Rows made ready by a device change wait for the scan that binds their
// cameras.
bool PortScan::unbound_ready_rows() const {
  for (int row = 0; row < kPortCount; ++row) {
    const PortJob& job = rows_.jobs[static_cast<size_t>(row)];
    if (job.state.load() == kPortReady && (job.cam == nullptr || !cameras_[static_cast<size_t>(row)])) return true;
  }
  return false;
}

// The list the last count left is searched first; each further attempt
// counts the cameras again.
bool PortScan::rebind_after_restart(int row, const std::string& hub, uint32_t port, bool count_first,
                                    const std::function<bool(uint32_t)>& pause) {
  constexpr int kRefindAttempts = 21;
  constexpr uint32_t kRefindGapMs = 100;
  for (int attempt = 0; attempt < kRefindAttempts; ++attempt) {
    if (attempt > 0 && !pause(kRefindGapMs)) return false;
    uint32_t count = static_cast<uint32_t>(list_.size());
    if (attempt > 0 || count_first)
      discard(camera::count_cameras(list_, count), "a failed count leaves the list empty: another attempt");
    for (uint32_t i = 0; i < count; ++i) {
      camera::Camera temporary(list_);
      if (temporary.open(families::parallel_flash_family(), static_cast<int>(i)) != kOk) continue;
      camera::CameraIdentity identity;
      discard(temporary.read_identity(identity), "an unread identity matches no port: the next camera is tried");
      discard(temporary.close(), "close always succeeds");
      if (identity.hub_id != hub || identity.port != port) continue;
      camera::Camera& cam = *cameras_[static_cast<size_t>(row)];
      discard(cam.close(), "close always succeeds");
      if (cam.open(families::parallel_flash_family(), static_cast<int>(i)) != kOk) continue;
      cam.publish();
      flash_cameras_[static_cast<size_t>(row)]->rebind();
      return true;
    }
  }
  return false;
}

// The count opens each camera to read its port, with the waits of a
// parallel-flash camera.
uint32_t PortScan::learn_places(bool read, const std::function<bool()>& stop,
                                const std::function<void(const camera::CameraIdentity&)>& each) {
  camera::CameraList list(port_);
  uint32_t count = 0;
  // A failed count leaves the list empty: no camera to learn.
  (void)camera::count_cameras(list, count);
  expected_count_ = static_cast<int>(count);
  for (uint32_t i = 0; read && i < count && !stop(); ++i) {
    if (settings_.parallel_flash.burn) clock::sleep_ms(kParallelOpenDelayMs);
    camera::Camera temporary(list);
    // A camera that does not open leaves its identity empty and binds to no port.
    (void)temporary.open(bind_family(), static_cast<int>(i));
    camera::CameraIdentity identity;
    (void)temporary.read_identity(identity);
    // close always succeeds.
    (void)temporary.close();
    each(identity);
  }
  return count;
}

}  // namespace burnbox::multi
