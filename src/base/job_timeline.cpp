/*
 * Splits a job's running time into phases, and each phase into work and waiting. A thread binds
 * timelines through ThreadTimeline, and the free functions then reach them without the job being
 * passed along. Waits gather in the current phase until it closes, when they are taken off its
 * wall time.
 */
#include "base/job_timeline.h"

#include <algorithm>

namespace burnbox::timeline {
namespace {

// Points into the innermost live ThreadTimeline of this thread; null when none is bound, which
// makes the free functions do nothing.
thread_local std::vector<JobTimeline*>* timeline_binding = nullptr;

template <typename Action>
void for_bound(Action action) {
  if (timeline_binding == nullptr) return;
  for (JobTimeline* timeline : *timeline_binding) {
    if (timeline != nullptr) action(*timeline);
  }
}

size_t index_of(Phase phase) { return static_cast<size_t>(phase); }

}  // namespace

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::kPreparation:
      return "preparation";
    case Phase::kEraseProgram:
      return "erase_program";
    case Phase::kReadBackVerify:
      return "verify";
    case Phase::kRestartRefind:
      return "restart_refind";
    case Phase::kFinish:
      return "finish";
  }
  return "unknown";
}

// Clears earlier sums, so a timeline can be started again.
void JobTimeline::start(Phase first) {
  std::lock_guard lock(mutex_);
  running_ = true;
  current_ = first;
  started_ = since_ = clock::now();
  wait_in_current_ = {};
  work_ = {};
  wait_ = {};
}

// The caller holds mutex_. A 100 ms phase with 30 ms of waits adds 70 to work and 30 to wait; with
// 130 ms noted, the wait is cut to 100 and work gets 0, never a negative time.
void JobTimeline::close_current(clock::TimePoint now) {
  const clock::Duration wall = now - since_;
  // Waits on two bound threads at once can add up to more than the wall.
  const clock::Duration wait = std::min(wait_in_current_, wall);
  work_[index_of(current_)] += wall - wait;
  wait_[index_of(current_)] += wait;
  since_ = now;
  wait_in_current_ = {};
}

void JobTimeline::enter(Phase next) {
  std::lock_guard lock(mutex_);
  // Entering the current phase again changes nothing, so repeated calls are harmless.
  if (!running_ || next == current_) return;
  close_current(clock::now());
  current_ = next;
}

void JobTimeline::enter_after_preparation(Phase next) {
  {
    // The lock is dropped before enter, which takes it itself.
    std::lock_guard lock(mutex_);
    if (current_ == Phase::kPreparation) return;
  }
  enter(next);
}

// Credited to the phase that is current when the wait is reported, which is after it has ended.
void JobTimeline::add_wait(clock::Duration wait) {
  std::lock_guard lock(mutex_);
  if (running_) wait_in_current_ += wait;
}

void JobTimeline::stop() {
  std::lock_guard lock(mutex_);
  // A second stop keeps the first end time, so elapsed stays fixed.
  if (!running_) return;
  stopped_ = clock::now();
  close_current(stopped_);
  running_ = false;
}

bool JobTimeline::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

clock::Duration JobTimeline::elapsed() const {
  std::lock_guard lock(mutex_);
  return (running_ ? clock::now() : stopped_) - started_;
}

std::vector<PhaseTime> JobTimeline::phases() const {
  std::lock_guard lock(mutex_);
  std::vector<PhaseTime> out;
  for (size_t i = 0; i < kPhaseCount; ++i) {
    // Phases without recorded time are left out. The phase still open counts only what earlier
    // visits added.
    if (work_[i].count() == 0 && wait_[i].count() == 0) continue;
    out.push_back({.phase = static_cast<Phase>(i), .work = work_[i], .wait = wait_[i]});
  }
  return out;
}

ThreadTimeline::ThreadTimeline(JobTimeline* timeline) : ThreadTimeline(std::vector<JobTimeline*>{timeline}) {}

ThreadTimeline::ThreadTimeline(std::vector<JobTimeline*> timelines) : previous_(timeline_binding) {
  // A nested binding keeps the outer timelines and adds its own. Duplicates are skipped, or a wait
  // would be counted twice.
  if (previous_ != nullptr) bound_ = *previous_;
  for (JobTimeline* timeline : timelines) {
    if (std::find(bound_.begin(), bound_.end(), timeline) == bound_.end()) bound_.push_back(timeline);
  }
  timeline_binding = &bound_;
}

// Restores the outer binding, so nested objects must end in reverse order on the thread that made
// them.
ThreadTimeline::~ThreadTimeline() { timeline_binding = previous_; }

// Returns a copy of the list, which can be bound on another thread; the timelines themselves are
// shared.
std::vector<JobTimeline*> bound_timelines() {
  return timeline_binding == nullptr ? std::vector<JobTimeline*>{} : *timeline_binding;
}

void enter(Phase phase) {
  for_bound([phase](JobTimeline& timeline) { timeline.enter(phase); });
}

void enter_after_preparation(Phase phase) {
  for_bound([phase](JobTimeline& timeline) { timeline.enter_after_preparation(phase); });
}

void note_wait(clock::Duration wait) {
  for_bound([wait](JobTimeline& timeline) { timeline.add_wait(wait); });
}

}  // namespace burnbox::timeline
