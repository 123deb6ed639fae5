#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"

// The window's side of a batch and of its previews: the rows they work on
// and what they show.
namespace burnbox::multi {

BatchRunner::Ports MultiWindow::batch_ports() {
  return {.jobs = rows_.jobs,
          .cameras = cameras_,
          .taking_part = rows_.taking_part,
          .silent = rows_.silent,
          .present = rows_.present,
          .verdicts = rows_.verdicts,
          .list = list_,
          .memory = memory_,
          .expected_count = expected_count_,
          .mode = mode_};
}

BatchRunner::Window MultiWindow::batch_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .show_log = [this] { show_log(); },
          .show_cell = [this](int row, int column, std::string text) { show_cell(row, column, std::move(text)); },
          .on_ui = [this](std::function<void()> task) { on_ui(std::move(task)); },
          .update_rows = [this] { update_port_rows(); },
          .bind_cameras = [this] { return bind_cameras_to_ports(bind_family()); },
          .preview_ports = [this] { previews_.preview_ports(); },
          .start_parallel_preparation = [this] { start_parallel_preparation(); },
          .empty_row_colour = [this](int row) { rows_.set_colour(row, kEmptyRowColour); },
          .clear_preview_verdict = [this](int row) { previews_.clear_verdict(row); },
          .batch_ended =
              [this] {
                window_->set_enabled(ids::kPortSetting, true);
                window_->set_enabled(ids::kRescan, true);
              }};
}

PreviewTiles::Window MultiWindow::preview_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .show_log = [this] { show_log(); },
          .on_ui = [this](std::function<void()> task) { on_ui(std::move(task)); },
          .update_rows = [this] { update_port_rows(); },
          .taking_part = &rows_.taking_part,
          .cameras = &cameras_,
          .alive = alive_};
}

}  // namespace burnbox::multi
