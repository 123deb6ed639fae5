#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/status.h"
#include "config/window_settings.h"
#include "platform/camera_lock.h"
#include "single/burn_mode.h"
#include "single/camera_selection.h"
#include "single/command_line_info.h"
#include "single/loaded_image.h"
#include "single/window_camera.h"
#include "single/window_log.h"
#include "ui/window.h"

namespace burnbox::single {

class JobRunnerHost;

// The refusals before a job of the single-camera window writes its camera.
// Each says why in the log, the burn log and the panel's verdict, and ends
// a command-line run with its exit code, so that an unattended station
// never waits on a camera it will not program.
class JobStartChecks {
 public:
  // What the checks read of the window.
  struct WindowState {
    const config::SingleWindowSettings& settings;
    const CommandLineState& command_line;
    const CameraSelection& selection;
    const LoadedImage& image;
    const bool& rework;
    const WindowLog& log;
  };

  JobStartChecks(JobRunnerHost& host, WindowState state) : host_(host), state_(state) {}

  void attach(ui::Window& view) { view_ = &view; }

  // The camera's ids are the image's; `serial_text` is the camera's string
  // as read, for the burn log.
  bool pid_vid_match(const std::string& serial_text);
  // The selected camera's lock for the job: none, with the refusal said,
  // when another process burns it.
  std::optional<platform::CameraLock> take_camera_lock();
  // The camera streams video or its driver connection failed when it was
  // opened: its exit code, else kExitSuccess.
  int refuse_unready_camera(WindowCamera& cam, Status last_open);
  // The image was not prepared, or a rule file not advanced: the log's
  // lines since `logged` say why.
  int refuse_unparsed_image(size_t logged);
  int refuse_unadvanced_rules(size_t logged);
  // No value could be taken from the line's server.
  void refuse_line_take(const std::string& cause);
  // The log says what the job is about to write; the preview gives way.
  void announce_burn_mode();

  void refuse(const std::string& cause);
  void refuse_in_command_line(int code, const std::string& reason);

 private:
  BurnMode burn_mode() const;

  JobRunnerHost& host_;
  WindowState state_;
  ui::Window* view_ = nullptr;
};

}  // namespace burnbox::single
