#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/job_timeline.h"
#include "history/burn_record.h"

// Recording a finished job in the station's burn history, as every window
// does at the end of each job.
namespace burnbox::history {

class HistoryStore;

// What recording a job gave, for the window's log.
struct Recorded {
  bool stored = false;
  std::string error;    // why the record could not be kept
  std::string warning;  // a reused serial number
};

// Appends `record` to the history in the program folder (filling its time
// when empty and its station) and hands it to the listener. Never throws: a
// history that cannot be written must not fail the burn, it is reported.
// A record that open_job_record() kept (its id set) is completed instead.
Recorded record_job(BurnRecord& record);

// Keeps `record` in the history as running: its job starts writing the
// camera now. Fills its id, time and station. Never throws.
Recorded open_job_record(BurnRecord& record);

// Hears every recorded job of this process (burnbox --json prints them).
// Called on the thread that ends the job; one call at a time.
using RecordListener = std::function<void(const BurnRecord&)>;
void set_record_listener(RecordListener listener);

// The history of the station in the program folder, opened once for the
// process; nullptr with the reason in `error`.
std::shared_ptr<HistoryStore> station_history(std::string& error);

// The current time as records keep it.
std::string utc_time_text();

// The work and the waits of each phase of a stopped timeline.
std::vector<TimelineEntry> timeline_entries(const timeline::JobTimeline& timeline);

// One job being recorded: its record, filled as the job goes, and its
// timeline.
class PendingRecord {
 public:
  // The job starts now, in its preparation.
  void start();
  bool started() const { return started_; }
  BurnRecord& record() { return record_; }
  const BurnRecord& record() const { return record_; }
  timeline::JobTimeline& timeline() { return timeline_; }
  // The job starts writing the camera: its record is kept from now on, so
  // that whatever ends the process, the job is in the history.
  Recorded open();
  // Between open() and finish(): the job writes its camera.
  bool writing() const { return writing_; }
  // Stops the timeline, records the job and starts nothing new until the
  // next start().
  Recorded finish(bool passed);

 private:
  BurnRecord record_;
  timeline::JobTimeline timeline_;
  bool started_ = false;
  bool writing_ = false;
};

}  // namespace burnbox::history
