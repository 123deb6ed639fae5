// What each row of the port list shows of its port's job.
#include "multi/port_table.h"

#include <optional>
#include <string>

#include "multi/multi_window_ids.h"

namespace burnbox::multi {

void PortTable::draw() {
  for (int row = 0; row < kPortCount; ++row) {
    const PortJob& job = jobs[static_cast<size_t>(row)];
    uint8_t state = job.state.load();
    const RowVerdict verdict = this->verdict(row);
    set_colour(row, verdict_colour(verdict, state));
    view_->set_cell(ids::kPortList, row, ids::kColStat, stat_text(state));
    view_->set_cell(ids::kPortList, row, ids::kColProgress, progress_text(job.progress.load()));
    std::optional<std::string> text = status_text(state);
    if (verdict != RowVerdict::kNone) {
      text = verdict_text(verdict);
    } else if (state == kPortOpenFailed && silent[static_cast<size_t>(row)]) {
      text = "Not ready";
    }
    if (text) view_->set_cell(ids::kPortList, row, ids::kColStatus, *text);
  }
}

void PortTable::clear_row(int row) {
  verdicts[static_cast<size_t>(row)] = static_cast<uint8_t>(RowVerdict::kNone);
  set_colour(row, kEmptyRowColour);
  view_->set_cell(ids::kPortList, row, ids::kColStat, "--");
  for (int col = ids::kColProgress; col <= 8; ++col) view_->set_cell(ids::kPortList, row, col, "");
}

}  // namespace burnbox::multi
