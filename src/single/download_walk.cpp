#include "single/download_walk.h"

namespace burnbox::single {
namespace {

// How often the next camera may be missing from its port (a camera that is
// re-listed while others restart) before the walk goes on without it.
constexpr int kMaxWalkMisses = 20;

}  // namespace

void DownloadWalk::start(std::vector<HubPort> cameras) {
  entries_.clear();
  for (HubPort& where : cameras) entries_.push_back({.where = std::move(where)});
  current_.reset();
  misses_ = 0;
  left_out_ = false;
}

std::optional<size_t> DownloadWalk::next() const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].done) return i;
  }
  return std::nullopt;
}

bool DownloadWalk::is_last(size_t index) const {
  for (size_t i = index + 1; i < entries_.size(); ++i) {
    if (!entries_[i].done) return false;
  }
  return true;
}

void DownloadWalk::current_done() {
  if (current_ && *current_ < entries_.size()) entries_[*current_].done = true;
}

void DownloadWalk::retry_current() {
  if (current_ && *current_ < entries_.size()) entries_[*current_].done = false;
}

bool DownloadWalk::current_is_pending() const {
  return current_ && *current_ < entries_.size() && !entries_[*current_].done;
}

void DownloadWalk::leave_out(size_t index) {
  entries_[index].done = true;
  left_out_ = true;
}

bool DownloadWalk::may_wait_for_missing() { return ++misses_ < kMaxWalkMisses; }

}  // namespace burnbox::single
