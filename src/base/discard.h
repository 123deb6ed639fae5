#pragma once

#include <concepts>

#include "base/result.h"
#include "base/status.h"

namespace burnbox {

// Drops a status the caller does not act on, saying why that is safe. A
// failure leaves a trace line with the reason, so the trace still shows what
// went wrong. Only statuses and success flags are taken: dropping any other
// value is a mistake this refuses to compile.
void discard(Status status, const char* why);
void discard(bool succeeded, const char* why);
void discard(const Result& result, const char* why);
template <typename T>
requires(!std::same_as<T, Status> && !std::same_as<T, bool> &&
         !std::same_as<T, Result>) void discard(T, const char*) = delete;

}  // namespace burnbox
