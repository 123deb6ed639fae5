// A camera that another process of the station is burning is not taken: its
// lock is held by that process from its job's start until the job settled.
#include "single/exit_codes.h"
#include "single/single_window.h"

namespace burnbox::single {

bool SingleWindow::refuse_chosen_camera_held_elsewhere() {
  if (!cmd_.command_line_mode || !cmd_.hardware_id_given) return false;
  for (const camera::CameraListEntry& entry : list_.held_elsewhere()) {
    if (!hwid_accepts(entry.identity)) continue;
    // Waiting for a camera that is there would never end.
    const std::string reason = "the camera -HWID \"" + cmd_.hardware_id_filter + "\" chose (on " +
                               platform::camera_place(entry.identity.hub_id, entry.identity.port) +
                               ") is being burned by another process; it is not taken";
    append_log(reason + "\r\n");
    end_process(kExitNoCamera, reason);
    return true;
  }
  return false;
}

}  // namespace burnbox::single
