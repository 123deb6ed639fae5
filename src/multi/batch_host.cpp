/*
 * Wires the window to the batch runner, the preview tiles and the device watcher by handing each a
 * struct of data and callbacks. The runner works on the row data and reports through the
 * callbacks, while the watcher first asks whether a batch is burning or stopping and sends camera
 * changes back to the batch or to the window. The callbacks capture the window itself, so it has
 * to outlive whoever holds them.
 */
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"

// The window's side of a batch and of its previews: the rows they work on
// and what they show.
namespace burnbox::multi {

BatchRunner::Ports MultiWindow::batch_ports() {
  return {.jobs = rows_.jobs,
          .scan = scan_,
          .taking_part = rows_.taking_part,
          .silent = rows_.silent,
          .present = rows_.present,
          .verdicts = rows_.verdicts,
          .mode = mode_};
}

// The batch calls log, show_log, show_cell and update_rows straight from its supervisor's thread,
// so the methods behind them must cope with that thread.
BatchRunner::Window MultiWindow::batch_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .show_log = [this] { show_log(); },
          .show_cell = [this](int row, int column, std::string text) { show_cell(row, column, std::move(text)); },
          .on_ui = [this](std::function<void()> task) { on_ui(std::move(task)); },
          .update_rows = [this] { update_port_rows(); },
          .preview_ports = [this] { previews_.preview_ports(); },
          .start_parallel_preparation = [this] { start_parallel_preparation(); },
          .empty_row_colour = [this](int row) { rows_.set_colour(row, kEmptyRowColour); },
          .clear_preview_verdict = [this](int row) { previews_.clear_verdict(row); },
          .batch_ended =
              [this] {
                // BatchRunner::finish() hands this callback to on_ui, so the controls are not
                // touched from the supervisor's thread.
                window_->set_enabled(ids::kPortSetting, true);
                window_->set_enabled(ids::kRescan, true);
              }};
}

// Rows and cameras go in by address: the previews see the current camera list, also after a batch
// has counted it anew.
PreviewTiles::Window MultiWindow::preview_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .show_log = [this] { show_log(); },
          .on_ui = [this](std::function<void()> task) { on_ui(std::move(task)); },
          .update_rows = [this] { update_port_rows(); },
          .taking_part = &rows_.taking_part,
          .cameras = &scan_.cameras(),
          .alive = alive_};
}

DeviceChanges::Window MultiWindow::change_window() {
  return {
      .on_ui = [this](std::function<void()> task) { on_ui(std::move(task)); },
      .show_log = [this] { show_log(); },
      .batch_running = [this] { return batch_.burning(); },
      .batch_stopping = [this] { return batch_.stopping(); },
      .camera_left_during_batch = [this](const std::string& device_path) { batch_.note_camera_left(device_path); },
      .changed_before_batch =
          [this](bool arrival, const std::array<bool, kPortCount>& present) { device_change_ready(arrival, present); },
      .arrived_after_batch =
          [this] {
            // With the preview on, the cameras are meant to stay plugged in, so nobody is asked to
            // remove them.
            if (!settings_.preview.on) append_log("Please remove all camera!\r\n");
          },
      .left_after_batch = [this](uint32_t count,
                                 const std::array<bool, kPortCount>& still) { camera_left_after_batch(count, still); },
      .port_met = [this](const camera::CameraIdentity& identity) { remember_learned_port(identity); },
      .learning_ended =
          [this](bool arrival, uint32_t count) {
            // Only a removal that ends with a count of 0 while the port dialog is open brings this
            // message; other endings just show the log.
            if (!arrival && count == 0 && port_dialog_open_) show_port_message("Please use the same camera plug in!");
            show_log();
          }};
}

}  // namespace burnbox::multi
