#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "multi/port_job.h"
#include "multi/port_memory.h"
#include "multi/port_state.h"
#include "ui/window.h"

namespace burnbox::multi {

// The rows of the multi-camera window, one per remembered hub port: each
// port's job and what the last scan and batch found of it, and what each
// row shows of them in the port list.
class PortTable {
 public:
  PortTable() {
    for (int i = 0; i < kPortCount; ++i) jobs[static_cast<size_t>(i)].port_index = i;
    colours_.fill(kEmptyRowColour);
  }

  void attach(ui::Window& view) { view_ = &view; }

  // The row's verdict once its batch has ended (kNone before and while it runs).
  RowVerdict verdict(int row) const { return static_cast<RowVerdict>(verdicts[static_cast<size_t>(row)].load()); }
  // The colour of a row (0xBBGGRR), as it was last drawn; window thread.
  uint32_t colour(int row) const { return colours_[static_cast<size_t>(row)]; }
  void set_colour(int row, uint32_t colour) { colours_[static_cast<size_t>(row)] = colour; }
  // Window thread: every row as its job now is.
  void draw();
  // Window thread: the row shows no camera.
  void clear_row(int row);

  std::array<PortJob, kPortCount> jobs;
  std::array<bool, kPortCount> present{};
  std::array<bool, kPortCount> taking_part{};
  // The last scan found a camera on the row's port that does not answer.
  std::array<bool, kPortCount> silent{};
  std::array<std::atomic<uint8_t>, kPortCount> verdicts{};

 private:
  ui::Window* view_ = nullptr;
  std::array<uint32_t, kPortCount> colours_{};
};

}  // namespace burnbox::multi
