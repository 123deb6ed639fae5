#include "base/discard.h"

#include "base/trace.h"

namespace burnbox {

void discard(Status status, const char* why) {
  if (status != kOk) trace("ignored status 0x%08X: %s\n", static_cast<unsigned>(status), why);
}

void discard(const Result& result, const char* why) {
  if (!result.ok()) trace("ignored %s: %s\n", result.cause().c_str(), why);
}

void discard(bool succeeded, const char* why) {
  if (!succeeded) trace("ignored failure: %s\n", why);
}

}  // namespace burnbox
