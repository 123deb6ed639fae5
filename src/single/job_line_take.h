#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_identity.h"
#include "config/string_rule_set.h"
#include "history/burn_record.h"
#include "line/line_job.h"
#include "line/line_settings.h"

// A station of a line takes the values of its counting rules from the
// line's server instead of its rule files: in one transaction with the
// job's record on the line, before the image is prepared, so that a take
// that is not confirmed refuses the job before anything reaches the camera.
namespace burnbox::single {

class JobLineTake {
 public:
  JobLineTake() = default;
  ~JobLineTake() { join(); }
  JobLineTake(const JobLineTake&) = delete;
  JobLineTake& operator=(const JobLineTake&) = delete;

  // [LINE] of the settings file.
  void read_settings(const std::filesystem::path& settings_file);
  // The station counts on a line.
  bool on_line() const { return settings_.settings.has_value(); }
  // The running job's part on the line; null when it took nothing there.
  const line::LineJob* job() const { return job_.get(); }

  struct Request {
    std::vector<line::LineRule> rules;
    std::string details_json;
  };
  // On the window's thread: what the job takes from the line and what its
  // record there starts with.
  Request request(const config::StringRuleSet& rules, const camera::CameraIdentity& camera) const;
  // On a worker (the server may be slow or gone): the refusal, empty when
  // the values were taken or none was to be.
  std::string take(const Request& request);
  struct Finished {
    // Why the verdict could not reach the line nor be kept; empty when it did.
    std::string error;
    // The serial the job took is another camera's on the line as well.
    std::string reuse_warning;
  };
  // On a worker, with the job's record complete.
  Finished finish(bool succeeded, int exit_code, const history::BurnRecord& record);
  // The job took its values and then did not start: its record on the line
  // says so, sent beside the window.
  void abandon();
  void join();

 private:
  line::LineSettingsRead settings_;
  std::unique_ptr<line::LineJob> job_;
  std::thread worker_;
};

}  // namespace burnbox::single
