#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/clock.h"

// Where the time of one burn goes: the job passes through phases, and every
// specified wait (a clock::sleep_ms) taken on a thread that works for the job
// is counted apart from the phase's own work. The lower layers mark the
// phases they know (a restart, an erase, a read-back) without knowing which
// job they serve: a thread works for the timelines bound to it.
namespace burnbox::timeline {

enum class Phase : uint8_t {
  kPreparation,     // camera selection, strings taken, image patched, areas kept
  kEraseProgram,    // erase and program of the flash
  kReadBackVerify,  // read-back, checksums, verify and preview
  kRestartRefind,   // restart of the camera and finding it again
  kFinish,          // the window's end of the job
};
inline constexpr size_t kPhaseCount = 5;

// The name a phase has in the history and its JSON ("preparation", ...).
const char* phase_name(Phase phase);

struct PhaseTime {
  Phase phase = Phase::kPreparation;
  clock::Duration work{};  // wall time of the phase less its waits
  clock::Duration wait{};  // specified waits taken in the phase
};

class JobTimeline {
 public:
  // Starts the job's clock in `first`; a started timeline starts anew.
  void start(Phase first);
  // Closes the current phase; nothing before start() or after stop().
  void enter(Phase next);
  // Enters `next` only once the job has left its preparation: the lower
  // layers read and write the flash during the preparation too.
  void enter_after_preparation(Phase next);
  void add_wait(clock::Duration wait);
  void stop();

  bool running() const;
  // Wall time from start() to stop() (or to now while running).
  clock::Duration elapsed() const;
  // Every phase that took time, in the order of the enum.
  std::vector<PhaseTime> phases() const;

 private:
  void close_current(clock::TimePoint now);

  mutable std::mutex mutex_;
  bool running_ = false;
  Phase current_ = Phase::kPreparation;
  clock::TimePoint started_{};
  clock::TimePoint stopped_{};
  clock::TimePoint since_{};
  clock::Duration wait_in_current_{};
  std::array<clock::Duration, kPhaseCount> work_{};
  std::array<clock::Duration, kPhaseCount> wait_{};
};

// Binds the calling thread to more timelines while it lives (a thread of the
// multi-camera window may work for every port at once, a job's thread for
// the job and the whole run); restores the binding it extended.
class ThreadTimeline {
 public:
  explicit ThreadTimeline(JobTimeline* timeline);
  explicit ThreadTimeline(std::vector<JobTimeline*> timelines);
  ~ThreadTimeline();
  ThreadTimeline(const ThreadTimeline&) = delete;
  ThreadTimeline& operator=(const ThreadTimeline&) = delete;

 private:
  std::vector<JobTimeline*> bound_;
  std::vector<JobTimeline*>* previous_;
};

// The timelines the calling thread works for now, for a thread it starts to
// work for them too.
std::vector<JobTimeline*> bound_timelines();

// On the timelines of the calling thread; nothing when it has none.
void enter(Phase phase);
void enter_after_preparation(Phase phase);
void note_wait(clock::Duration wait);

}  // namespace burnbox::timeline
