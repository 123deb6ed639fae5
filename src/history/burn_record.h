#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One job of a station as the burn history keeps it: which camera, with
// which image, what it received, the verdict and where the time went.
namespace burnbox::history {

// Where a job ran.
enum class JobSource { kSingleWindow, kCommandLine, kMultiWindow };
const char* source_name(JobSource source);  // "single", "command-line", "multi"
std::optional<JobSource> source_from_name(const std::string& name);

// A camera's USB ids and strings (before the job: as it enumerated; after:
// what the job gave it).
struct CameraIds {
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd = 0;
  std::string manufacturer;
  std::string product;
  std::string serial;
};

// A value taken from a rule file for this camera.
struct RuleValue {
  std::string kind;  // "serial", "manufacturer" or "product"
  std::string file;
  std::string value;
};

struct TimelineEntry {
  std::string phase;  // a timeline::phase_name, or "<phase>_wait" for its specified waits
  bool wait = false;
  uint64_t ms = 0;
};

// Whether a record's job has its verdict. A record is kept from the moment
// its job starts writing the camera: until the job ends it is running, and
// when its process died without ending it (power lost, killed) it stays
// interrupted.
enum class Ending { kFinished, kRunning, kInterrupted };

struct BurnRecord {
  int64_t id = 0;    // given by the store
  std::string time;  // start of the job, UTC, "2024-05-17T09:30:12.345Z"
  JobSource source = JobSource::kCommandLine;
  std::string program_folder;  // where the station keeps its settings and rule files
  std::string hub;
  int port = 0;
  std::string device_id;
  char family = '-';
  int flash_type = 0;
  CameraIds before;
  CameraIds after;
  std::string image_file;
  std::string image_sha256;
  std::vector<RuleValue> rule_values;
  bool passed = false;
  Ending ending = Ending::kFinished;
  std::optional<int> exit_code;   // single-camera window and command line
  std::optional<int> port_state;  // multi-camera window: the port's final state
  uint64_t duration_ms = 0;
  std::vector<TimelineEntry> timeline;

  // Filled by the store: the earlier record that holds this record's issued
  // serial number for another camera (see HistoryStore).
  std::optional<int64_t> serial_reused_from;

  // The serial number a rule file issued in this job, if any.
  const RuleValue* issued_serial() const;
};

// "pass", "fail", "running" or "interrupted".
const char* result_name(const BurnRecord& record);

// The warning a reused serial number gives, in the log and the history.
std::string serial_reuse_warning(const BurnRecord& record);

}  // namespace burnbox::history
