#include "config/stress_log.h"
#include "single/single_window.h"

// The window's side of the Download button's dispatch: what it uses of the
// window.
namespace burnbox::single {

WindowDownloadDispatch::Window SingleWindow::download_dispatch_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .status_line = [this](const std::string& text) { config::write_status_line(text, record_mode()); },
          .give_verdict = [this](bool passed, const std::string& detail) { give_job_verdict(passed, detail); },
          .end_process = [this](int code, const std::string& reason) { end_process(code, reason); },
          .ended = [this] { return ended_; },
          .selected = [this] { return selection_.camera; },
          .select_row_then =
              [this](int row, Step then) {
                window_->select_row(ids::kCameraList, row);
                select_camera_then(std::move(then));
              },
          .listed_ports =
              [this] {
                std::vector<HubPort> listed;
                for (auto& cam : device_changes_.cameras()) {
                  camera::CameraIdentity id;
                  if (cam->opened() && cam->cam->read_identity(id) == kOk)
                    listed.push_back({.hub_id = id.hub_id, .port = id.port});
                }
                return listed;
              },
          .camera_taken = [this] { return flash_commands_.running(); },
          .idle = [this] { return idle_.load(); }};
}

}  // namespace burnbox::single
