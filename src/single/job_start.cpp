#include <algorithm>
#include <ctime>

#include "base/job_timeline.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "config/burn_log.h"
#include "config/stress_log.h"
#include "image/image_fits_camera.h"
#include "rules/rule_file_lock.h"
#include "single/exit_codes.h"
#include "single/job_runner.h"

// A job's start: its checks in their order (each refusing it with its exit
// code) and the waits between them that run beside the window.
namespace burnbox::single {
namespace {

constexpr uint32_t kRetryMs = 3000;
constexpr size_t kSerialTextChars = 32;

bool takes_rule_values(const config::StringRuleSet& rules) {
  return std::any_of(config::kStringProcessingOrder.begin(), config::kStringProcessingOrder.end(),
                     [&](config::StringKind kind) { return config::rewrites_string(rules[kind]); });
}

int64_t wall_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

int SingleJobRunner::start() {
  if (state_.ended) return kExitJobFailed;
  if (worker_.running()) return kExitJobRunning;  // one job at a time
  const CommandLineState& cmd = state_.command_line;
  const config::SingleWindowSettings& settings = state_.settings;
  CameraSelection& selection = state_.selection;
  LoadedImage& image = state_.image;
  burned_image_.clear();
  start_time_ = wall_seconds();
  record_.start(cmd.command_line_mode, image.path);
  timeline::ThreadTimeline timed(&record_.timeline());
  host_.log("\r\n\tStart Downloading device \r\n");
  if (!selection.device_matched) {
    host_.log("\r\n *** Device not match.\r\n");
    if (!cmd.command_line_mode) return kExitDeviceNotMatch;
    if (cmd.message_boxes) view_->message_box("Device not match.", "Error", ui::MessageIcon::kError);
    config::write_status_line("Device not match.", host_.record_mode());
    host_.end_process(kExitDeviceNotMatch, "Device not match.");
    return kExitDeviceNotMatch;
  }
  if (selection.camera == nullptr) {
    host_.log("\r\n *** Device not found! ***\r\n\r\n");
    if (settings.retries.fail_retry == 1 && retry_count_ < settings.retries.retry_times && !reports_.succeeded()) {
      host_.log(format("Retry after 3 seconds... (%d/%d) \r\n", retry_count_ + 1, settings.retries.retry_times));
      view_->set_timer(timers::kDispatch, kRetryMs);
    } else if (cmd.silent_mode || cmd.dump_mode) {
      host_.end_process(kExitNoCamera, "Device not found!");
    }
    return kExitNoCamera;
  }
  WindowCamera& cam = *selection.camera;
  config::write_burn_log(" click download.");
  std::string text;
  if (settings.strings.swap_imis != 0) {
    // A string that was not read stays empty in the log.
    (void)cam.cam->read_current_serial(&text);
  } else {
    (void)cam.cam->read_current_manufacturer(&text);
  }
  serial_text_ = text.substr(0, kSerialTextChars);
  if (state_.rework && settings.burn.check_pid_vid == 1 && !checks_.pid_vid_match(serial_text_))
    return kExitDeviceNotMatch;
  if (!image.loaded) {
    view_->message_box("Please load file first!", "Error", ui::MessageIcon::kError);
    const std::string missing = image.path.empty() ? cmd.image_argument : image.path;
    checks_.refuse_in_command_line(kExitNoImage, "Please load file first! (\"" + missing + "\" not loaded)");
    return kExitNoImage;
  }
  const image::ImageCode code =
      image.code == image::ImageCode::kN && image.file.bytes.size() == 0x20000 ? image::ImageCode::kJ : image.code;
  image.fits_camera = image::image_fits_camera(code, image.file.bytes, state_.family);
  if (!image.fits_camera) {
    config::write_burn_log("it seems bin file not match IC");
    if (view_->message_box("It seems that the bincode is NOT for the IC\nDo you really want to download?", "Warning",
                           ui::MessageIcon::kWarning, ui::MessageButtons::kYesNo) != ui::Answer::kYes) {
      host_.log("\"" + image.path + "\" is not for this camera's chip.\r\n");
      checks_.refuse_in_command_line(kExitNoImage, "\"" + image.path + "\" is not for this camera's chip.");
      return kExitNoImage;
    }
  }
  if (camera::has_parallel_flash(state_.family) && !state_.flash_head_read.ready()) {
    host_.wait_for_flash_read();
    return kWaits;
  }
  if (settings.burn.is_mcm != 1 && takes_rule_values(settings.strings)) {
    continue_when_rules_free();
    return kWaits;
  }
  return continue_start();
}

void SingleJobRunner::continue_after_flash_read() {
  if (state_.settings.burn.is_mcm != 1 && takes_rule_values(state_.settings.strings)) {
    continue_when_rules_free();
  } else if (continue_start() != kExitSuccess) {
    walk_.job_refused();
  }
}

// The values are taken with their files locked (another station may hold
// one for as long as its own job's start takes); the wait for the lock runs
// on a worker, which takes and drops it. Another station that takes it again
// before this one only makes the take wait as long as its own start.
void SingleJobRunner::continue_when_rules_free() {
  std::vector<std::string> files;
  for (config::StringKind kind : config::kStringProcessingOrder) {
    const config::StringRule& rule = state_.settings.strings[kind];
    if (config::rewrites_string(rule) && std::find(files.begin(), files.end(), rule.file) == files.end())
      files.push_back(rule.file);
  }
  sequence_.after_work([this, files,
                        line_request = line_take_.request(state_.settings.strings,
                                                          state_.selection.identity)]() -> WindowSequence::Step {
    for (const std::string& file : files) rules::RuleFileLock probe(file);
    const std::string line_refusal = line_take_.take(line_request);
    return [this, line_refusal] {
      if (!line_refusal.empty()) {
        checks_.refuse_line_take(line_refusal);
        walk_.job_refused();
      } else if (continue_start() != kExitSuccess) {
        abandon_line_job();
        walk_.job_refused();
      }
    };
  });
}

// The rest of a job's start, once the camera is the window's alone.
int SingleJobRunner::continue_start() {
  if (state_.ended) return kExitJobFailed;
  if (state_.selection.camera == nullptr) return kExitNoCamera;  // the list was rebuilt meanwhile
  WindowCamera& cam = *state_.selection.camera;
  state_.flash_head_read.finish();
  const size_t logged = state_.log.size();
  // Values taken for the image and not spent when the job does not start
  // go back: their files stay as they were.
  struct DropUnspent {
    JobRuleValues& values;
    ~DropUnspent() { values.drop_unspent(); }
  } drop_unspent{rule_values_};
  rule_values_.forget_spent();
  // Taken before any rule value: a camera another process burns uses up none.
  camera_lock_ = checks_.take_camera_lock();
  if (!camera_lock_) return kExitNoCamera;
  // A job refused from here on lets the camera go again.
  struct ReleaseUnlessBegun {
    std::optional<platform::CameraLock>& lock;
    bool begun = false;
    ~ReleaseUnlessBegun() {
      if (!begun) lock.reset();
    }
  } release_unless_begun{camera_lock_};
  if (state_.settings.burn.is_mcm != 1 && !prepare_image()) return checks_.refuse_unparsed_image(logged);
  checks_.announce_burn_mode();
  if (const int refused = checks_.refuse_unready_camera(cam, reports_.last_camera_status()); refused != kExitSuccess)
    return refused;
  if (!rule_values_.spend()) return checks_.refuse_unadvanced_rules(logged);
  release_unless_begun.begun = true;
  begin();
  return kExitSuccess;
}

}  // namespace burnbox::single
