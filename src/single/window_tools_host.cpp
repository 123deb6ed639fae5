#include "families/facts_registry.h"
#include "single/single_window.h"
#include "single/window_controls.h"

// The window's side of the Dump, Erase and LED buttons and of its dialogs:
// what they use of the window.
namespace burnbox::single {
namespace {

constexpr uint32_t kMissedArrivalMs = 100;

}  // namespace

WindowFlashCommands::Window SingleWindow::flash_commands_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .show_log = [this] { show_log(); },
          .show_status = [this](int picture) { show_status(picture); },
          .clear_verdict = [this] { clear_job_verdict(); },
          .dump_chosen = [this] { status_state_ = kStateIdle; },
          .camera_for_dump = [this]() -> WindowCamera& {
            if (selection_.camera == nullptr) {
              replacement_camera_ = std::make_unique<WindowCamera>(list_, definition_key_, assets_);
              // A camera that does not open is refused by the dump.
              (void)replacement_camera_->open(
                  settings_.parallel_flash.pf_burn == 1 ? families::parallel_flash_family() : camera::kFamilyAny,
                  selection_.row);
              selection_.camera = replacement_camera_.get();
            }
            return *selection_.camera;
          },
          .selected = [this] { return selection_.camera; },
          .idle = [this] { return idle_.load(); },
          .flash_type = [this] { return flash_type_; },
          .job_flash_type = [this] { return job_flash_type_; },
          .work_over =
              [this] {
                if (device_changes_.take_missed_event()) window_->set_timer(timers::kArrival, kMissedArrivalMs);
              },
          .busy = busy_};
}

WindowDialogs::Window SingleWindow::dialogs_window() {
  return {.settings_changed =
              [this] {
                read_settings();
                apply_settings();
                show_controls_for_settings(*window_, settings_);
                select_camera();
              },
          .rules_changed = [this] { select_camera(); },
          .selected = [this] { return selection_.camera; }};
}

}  // namespace burnbox::single
