#pragma once

#include <chrono>
#include <cstdint>

// The process clock. Every sleep, timer and simulated device time of the
// product goes through it, so that BURNBOX_TIME_SCALE (default 1) shortens the
// specified waits on a bench without changing any logic. With real cameras the
// scale is ignored: their firmware needs the real waits.
namespace burnbox::clock {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

// Factor applied to every wait; read once from BURNBOX_TIME_SCALE.
double time_scale();

// Overrides the factor (tests, benchmarks). A value <= 0 means "no waiting".
void set_time_scale(double scale);

// Real cameras need real time: once called, the scale is fixed at 1.
void use_real_time();

// The wait that `ms` milliseconds of device or protocol time cost here.
Duration scaled(std::chrono::microseconds device_time);
Duration scaled_ms(uint32_t ms);

// Sleeps for `ms` milliseconds of protocol time.
void sleep_ms(uint32_t ms);
// The protocol time the calling thread has slept through sleep_ms so far, in
// unscaled milliseconds (benchmarks tell the protocol's own waits apart).
uint64_t thread_protocol_sleep_ms();
void sleep_for(std::chrono::microseconds device_time);

TimePoint now();

// Milliseconds of protocol time elapsed since `start` (divides by the scale).
uint64_t protocol_ms_since(TimePoint start);

}  // namespace burnbox::clock
