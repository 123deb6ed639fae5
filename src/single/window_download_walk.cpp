#include "single/window_download_walk.h"

#include "base/text.h"

namespace burnbox::single {

void WindowDownloadWalk::next() {
  const std::optional<size_t> next = walk_.next();
  if (!next) {
    report_end();
    if (walk_.left_out()) window_.end_run_with_left_out();
    return;
  }
  const int row = window_.row_of(walk_.at(*next));
  if (row < 0) {
    if (walk_.may_wait_for_missing()) {
      window_.tick_later();
    } else {
      leave_out(*next, "no longer plugged in");
      this->next();
    }
    return;
  }
  walk_.found_next();
  walk_.set_current(*next);
  const bool last = walk_.is_last(*next);
  window_.set_last_job(last);
  window_.select_row_then(row, [this, index = *next, last] { start_job(index, last); });
}

void WindowDownloadWalk::start_job(size_t index, bool last) {
  const int selected = window_.selected_row();
  if (selected < 0 || window_.row_of(walk_.at(index)) != selected) {
    // The selection moved on (no device set fits this camera).
    leave_out(index, leave_out_reason(index, "not selected"));
    window_.tick_later();
    return;
  }
  if (!window_.start_job()) {
    job_refused();
    return;
  }
  window_.log(format("\r\n\tStart Downloading device (%zu/%zu) \r\n", index + 1, walk_.size()));
  if (!last) window_.tick_later();
}

void WindowDownloadWalk::job_refused() {
  if (window_.ended() || !window_.walks_all() || !walk_.current_is_pending()) return;
  leave_out(*walk_.current(), leave_out_reason(*walk_.current(), "its job was refused"));
  window_.tick_later();
}

void WindowDownloadWalk::report_end() {
  if (!window_.walks_all() || !walk_.take_end()) return;
  const std::string text = "Download ALL: " + walk_.summary();
  window_.log("\r\n" + text + "\r\n");
  window_.status_line(" " + text);
  window_.release_list();
}

void WindowDownloadWalk::leave_out(size_t index, const std::string& why) {
  const HubPort& where = walk_.at(index);
  const std::string text =
      format("Camera on hub %s port %d left out: %s", where.hub_id.c_str(), where.port, why.c_str());
  window_.log("\r\n *** " + text + "\r\n");
  window_.status_line(" " + text);
  walk_.leave_out(index, why);
}

std::string WindowDownloadWalk::leave_out_reason(size_t index, const std::string& otherwise) const {
  return walk_.unmatched_reason(index).value_or(otherwise);
}

}  // namespace burnbox::single
