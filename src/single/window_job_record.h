#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/job_timeline.h"
#include "camera/family_code.h"
#include "config/log_file.h"
#include "config/string_rule_set.h"
#include "flash/download_job.h"
#include "history/record_job.h"
#include "image/identity_block.h"
#include "single/camera_selection.h"
#include "single/job_line_take.h"
#include "single/job_worker.h"
#include "single/loaded_image.h"
#include "single/window_sequence.h"

namespace burnbox::single {

// The single-camera window's record of each job in the station's burn
// history: started with the job, filled as the job takes its values, kept
// before the camera is written and written again when the job has its
// verdict, with the job's part on the line finished beside it.
class WindowJobRecord {
 public:
  // What the record uses of the window.
  struct Window {
    std::function<void(const std::string&)> log;
    std::function<config::RecordMode()> record_mode;
    // The window's exit code as it stands (the job's verdict's).
    std::function<int()> exit_code;
    // The ids an image gives the camera that takes it.
    std::function<image::UsbIds(std::span<const uint8_t>)> ids_image_gives;
  };

  WindowJobRecord(Window window, WindowSequence& sequence, JobLineTake& line_take)
      : window_(std::move(window)), sequence_(sequence), line_take_(line_take) {}

  void start(bool command_line, const std::string& image_path);
  void note_rule_value(config::StringKind kind, const config::StringRule& rule, const std::string& value);
  // The camera as it is before the job (`shown`: the strings the window
  // read from it), and what the prepared image gives it.
  void note_camera(const CameraSelection& selection, camera::FamilyCode family, flash::FlashType flash_type,
                   const history::CameraIds& shown, const LoadedImage& image);
  // What the ended job gave the camera: the ids of what it wrote.
  void note_result(const JobSetup& ended, const std::vector<uint8_t>& string_block);
  // Keeps the record beside the window, then runs `then`.
  void open(WindowSequence::Step then);
  // Writes the record with the job's verdict beside the window, then runs
  // `then`.
  void finish(bool succeeded, WindowSequence::Step then);
  // The window closes while its job runs: `end_job` (on a worker) waits for
  // the job and notes its result, telling whether it passed; the record is
  // then finished with that verdict and `then` runs.
  void finish_after_close(std::function<bool()> end_job, WindowSequence::Step then);

  timeline::JobTimeline& timeline() { return record_.timeline(); }
  // Between open and finish: the job writes its camera.
  bool writing() const { return record_.writing(); }

 private:
  void note_written_ids(std::span<const uint8_t> written_image, bool string_block_written,
                        const std::vector<uint8_t>& string_block);
  // What the history and the line said of a finished record, on the
  // window's thread.
  void report(const history::Recorded& recorded, const std::string& line_error, bool warning_to_burn_log);
  void report_unrecorded(const std::string& text);

  Window window_;
  WindowSequence& sequence_;
  JobLineTake& line_take_;
  history::PendingRecord record_;
};

}  // namespace burnbox::single
