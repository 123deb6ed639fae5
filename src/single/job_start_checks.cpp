#include "single/job_start_checks.h"

#include "base/text.h"
#include "camera/register_map.h"
#include "config/burn_log.h"
#include "config/stress_log.h"
#include "single/exit_codes.h"
#include "single/job_runner.h"

namespace burnbox::single {

BurnMode JobStartChecks::burn_mode() const {
  const config::StringRuleSet& s = state_.settings.strings;
  if (state_.settings.burn.burn_sn == 1 || config::rewrites_string(s[config::StringKind::kProduct]) ||
      config::rewrites_string(s[config::StringKind::kManufacturer]) ||
      config::rewrites_string(s[config::StringKind::kSerialNumber])) {
    return BurnMode::kChangeStrings;
  }
  return state_.rework ? BurnMode::kRework : BurnMode::kDownload;
}

// A refusal before the job in command-line mode ends the process, so that
// an unattended station never waits on a camera it will not program.
void JobStartChecks::refuse_in_command_line(int code, const std::string& reason) {
  if (state_.command_line.command_line_mode) host_.end_process(code, reason);
}

void JobStartChecks::refuse(const std::string& cause) { host_.show_verdict(false, cause); }

bool JobStartChecks::pid_vid_match(const std::string& serial_text) {
  const CameraSelection& selection = state_.selection;
  const LoadedImage& image = state_.image;
  config::write_burn_log(
      format("Device VID:0x%04x  PID:0x%04x  SN:%su.", selection.vid, selection.pid, serial_text.c_str()));
  if (selection.pid == image.pid && selection.vid == image.vid) return true;
  std::string text = "Please check pid/vid !\r\n Device PID\t | Device VID\r\n";
  text += format(" 0x%04x \t\t | 0x%04x \r\n", selection.pid, selection.vid);
  text += "------------------------------------ \r\n File PID\t\t | File VID\r\n";
  if (image.pid != selection.pid && image.vid != selection.vid) {
    text += format(" 0x%04x (x)\t | 0x%04x (x)", image.pid, image.vid);
  } else if (image.pid != selection.pid) {
    text += format(" 0x%04x (x)\t | 0x%04x    ", image.pid, image.vid);
  } else {
    text += format(" 0x%04x \t\t | 0x%04x (x)", image.pid, image.vid);
  }
  text += "\r\n";
  config::write_burn_log(text);
  if (state_.command_line.command_line_mode) {
    config::write_burn_log(text);
    if (state_.command_line.message_boxes) view_->message_box(text, "Error", ui::MessageIcon::kError);
    host_.end_process(kExitDeviceNotMatch, "Please check pid/vid !");
    return false;
  }
  host_.log(text);
  view_->message_box(text, "Error", ui::MessageIcon::kError);
  refuse("Please check pid/vid !");
  return false;
}

// A camera that another process of the station is burning is not taken: its
// lock is held by that process from its job's start until the job settled.
std::optional<platform::CameraLock> JobStartChecks::take_camera_lock() {
  const camera::CameraIdentity& identity = state_.selection.identity;
  std::optional<platform::CameraLock> lock = platform::CameraLock::try_take(identity.hub_id, identity.port);
  if (lock) return lock;
  const std::string reason = "the camera on " + platform::camera_place(identity.hub_id, identity.port) + " (" +
                             identity.device_id + ") is being burned by another process; it is not taken";
  host_.log("\r\n *** " + reason + "\r\n");
  config::write_status_line(" " + reason + ".", host_.record_mode());
  refuse("Camera in use by another process");
  refuse_in_command_line(kExitNoCamera, reason);
  return std::nullopt;
}

// A camera that streams video, or whose driver connection failed when it
// was opened, is not burned.
int JobStartChecks::refuse_unready_camera(WindowCamera& cam, Status last_open) {
  const CommandLineState& cmd = state_.command_line;
  uint8_t streaming = 0;
  // A failed read leaves 0: not streaming.
  (void)cam.cam->read_register(camera::reg::kStreamingState, streaming);
  if (streaming > camera::reg::kStreamingThreshold) {
    host_.log("\r\n Fail, please stop preview first.");
    config::write_burn_log("   Fail, stop preview first.");
    config::write_status_line(" Fail, stop preview first.", host_.record_mode());
    if (cmd.silent_mode) host_.end_process(kExitStreaming, "Fail, stop preview first.");
    return kExitStreaming;
  }
  if (last_open != kOk) {
    host_.log("Driver Connection Fail\r\n");
    config::write_burn_log("  Driver Connect Fail.");
    refuse("Driver Connection Fail");
    if (cmd.silent_mode || cmd.dump_mode) host_.end_process(kExitJobFailed, "Driver Connect Fail.");
    return kExitDriverFail;
  }
  return kExitSuccess;
}

// The log box has the cause; the log files and the run's end line get it
// too, so that a script's log says what to mend.
int JobStartChecks::refuse_unparsed_image(size_t logged) {
  const std::string cause = state_.log.lines_since(logged);
  if (!cause.empty()) config::write_burn_log("  " + cause);
  host_.log("Binary file parse Fail\r\n");
  config::write_burn_log("  Binary file parse Fail.");
  refuse(cause.empty() ? "Binary file parse Fail" : "Binary file parse Fail\n" + cause);
  refuse_in_command_line(kExitNoImage, cause.empty() ? "Binary file parse Fail" : "Binary file parse Fail: " + cause);
  return kExitNoImage;
}

int JobStartChecks::refuse_unadvanced_rules(size_t logged) {
  const std::string cause = state_.log.lines_since(logged);
  config::write_burn_log("  " + cause);
  refuse("A rule file could not be advanced\n" + cause);
  refuse_in_command_line(kExitNoImage, "a rule file could not be advanced: " + cause);
  return kExitNoImage;
}

// As a rule file that cannot be read: the job is refused with nothing
// written, the server named.
void JobStartChecks::refuse_line_take(const std::string& cause) {
  const std::string text = "No value could be taken from the line: " + cause;
  host_.log(text + "\r\n");
  config::write_burn_log("  " + text);
  refuse(text);
  refuse_in_command_line(kExitNoImage, text);
}

void JobStartChecks::announce_burn_mode() {
  const BurnMode mode = burn_mode();
  host_.log(std::string(start_text(mode)));
  if (!burn_log_start_text(mode).empty()) config::write_burn_log(burn_log_start_text(mode));
  host_.hide_preview();
}

}  // namespace burnbox::single
