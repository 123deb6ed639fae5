#include "single/download_walk.h"

#include <algorithm>

#include "base/text.h"

namespace burnbox::single {
namespace {

// How often the next camera may be missing from its port (a camera that is
// re-listed while others restart) before the walk goes on without it.
constexpr int kMaxWalkMisses = 20;

}  // namespace

void DownloadWalk::start(std::vector<HubPort> cameras) {
  entries_.clear();
  for (HubPort& where : cameras)
    entries_.push_back(
        {.where = std::move(where), .done = false, .outcome = Outcome::kPending, .why = {}, .failure_code = 0});
  current_.reset();
  misses_ = 0;
  left_out_ = false;
  unmatched_.clear();
  end_taken_ = false;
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

void DownloadWalk::current_done(bool passed) {
  if (!current_ || *current_ >= entries_.size()) return;
  Entry& entry = entries_[*current_];
  entry.done = true;
  entry.outcome = passed ? Outcome::kPassed : Outcome::kFailed;
}

void DownloadWalk::retry_current() {
  if (!current_ || *current_ >= entries_.size()) return;
  entries_[*current_].done = false;
  entries_[*current_].outcome = Outcome::kPending;
}

void DownloadWalk::set_current_failure_code(int exit_code) {
  if (!current_ || *current_ >= entries_.size()) return;
  entries_[*current_].failure_code = exit_code;
}

std::optional<int> DownloadWalk::failure_code() const {
  for (const Entry& entry : entries_) {
    if (entry.outcome == Outcome::kFailed) return entry.failure_code;
  }
  return std::nullopt;
}

bool DownloadWalk::current_is_pending() const {
  return current_ && *current_ < entries_.size() && !entries_[*current_].done;
}

void DownloadWalk::leave_out(size_t index, std::string why) {
  Entry& entry = entries_[index];
  entry.done = true;
  entry.outcome = Outcome::kLeftOut;
  entry.why = std::move(why);
  left_out_ = true;
}

void DownloadWalk::note_unmatched(const HubPort& where, std::string why) {
  for (Unmatched& known : unmatched_) {
    if (known.where.hub_id == where.hub_id && known.where.port == where.port) {
      known.why = std::move(why);
      return;
    }
  }
  unmatched_.push_back({.where = where, .why = std::move(why)});
}

std::optional<std::string> DownloadWalk::unmatched_reason(size_t index) const {
  const HubPort& where = entries_[index].where;
  for (const Unmatched& known : unmatched_) {
    if (known.where.hub_id == where.hub_id && known.where.port == where.port) return known.why;
  }
  return std::nullopt;
}

bool DownloadWalk::take_end() {
  if (entries_.empty() || end_taken_ || next().has_value()) return false;
  end_taken_ = true;
  return true;
}

std::string DownloadWalk::place(const Entry& entry) const {
  const bool one_hub = std::all_of(entries_.begin(), entries_.end(),
                                   [&](const Entry& other) { return other.where.hub_id == entry.where.hub_id; });
  if (one_hub) return format("port %d", entry.where.port);
  return format("hub %s port %d", entry.where.hub_id.c_str(), entry.where.port);
}

std::string DownloadWalk::summary() const {
  const size_t passed = static_cast<size_t>(std::count_if(
      entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.outcome == Outcome::kPassed; }));
  std::string text = format("%zu of %zu burned", passed, entries_.size());
  for (const Entry& entry : entries_) {
    if (entry.outcome == Outcome::kFailed) text += ", " + place(entry) + " failed";
    if (entry.outcome == Outcome::kLeftOut) text += ", " + place(entry) + " left out: " + entry.why;
  }
  return text;
}

bool DownloadWalk::may_wait_for_missing() { return ++misses_ < kMaxWalkMisses; }

}  // namespace burnbox::single
