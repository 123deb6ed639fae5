/*
 * Turns device time into real waiting by one process-wide factor. Sleeps are scaled on the way in,
 * and protocol_ms_since divides by the same factor on the way out, so timeouts and waits stay in
 * proportion.
 */
#include "base/clock.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/job_timeline.h"

namespace burnbox::clock {
namespace {

// Unset, empty, non-numeric or negative text gives 1, while 0 is accepted and removes the waits.
double scale_from_environment() {
  const char* text = std::getenv("BURNBOX_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || value < 0.0) return 1.0;
  return value;
}

// A function-local static, so the environment is read at first use and the initialisation is
// thread-safe.
std::atomic<double>& scale_slot() {
  static std::atomic<double> slot{scale_from_environment()};
  return slot;
}

std::atomic<bool> real_time{false};

thread_local uint64_t protocol_sleep_ms = 0;

}  // namespace

double time_scale() { return real_time.load() ? 1.0 : scale_slot().load(); }

void set_time_scale(double scale) {
  if (!real_time.load()) scale_slot().store(scale < 0.0 ? 0.0 : scale);
}

void use_real_time() {
  // Raised first, so a set_time_scale that starts afterwards is ignored.
  real_time.store(true);
  scale_slot().store(1.0);
}

Duration scaled(std::chrono::microseconds device_time) {
  // At scale 0.1, 50 ms becomes 5,000,000 ns, or 5 ms.
  double ns = static_cast<double>(device_time.count()) * 1000.0 * time_scale();
  return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(static_cast<int64_t>(ns)));
}

Duration scaled_ms(uint32_t ms) { return scaled(std::chrono::milliseconds(ms)); }

void sleep_for(std::chrono::microseconds device_time) {
  Duration wait = scaled(device_time);
  if (wait.count() > 0) std::this_thread::sleep_for(wait);
}

void sleep_ms(uint32_t ms) {
  protocol_sleep_ms += ms;
  const TimePoint start = now();
  sleep_for(std::chrono::milliseconds(ms));
  // Notes the time really slept, not the time asked for.
  timeline::note_wait(now() - start);
}

uint64_t thread_protocol_sleep_ms() { return protocol_sleep_ms; }

TimePoint now() { return std::chrono::steady_clock::now(); }

uint64_t protocol_ms_since(TimePoint start) {
  double scale = time_scale();
  auto real = std::chrono::duration<double, std::milli>(now() - start).count();
  // Without waiting, any timeout counts as elapsed; this also avoids dividing by zero.
  if (scale <= 0.0) return UINT64_MAX;
  return static_cast<uint64_t>(real / scale);
}

}  // namespace burnbox::clock
