#pragma once

#include <windows.h>

#include "base/status.h"

namespace burnbox::device::windows_backend {

// A capture filter's HRESULT as the status the camera layer acts on, the
// same one the Linux backend gives for the same event: the statuses the
// channel knows pass unchanged; a device that left the bus or stopped
// answering (disconnected, no such device, I/O and timeout errors, a broken
// proxy) is "not functioning"; a busy device is "not ready".
[[nodiscard]] Status status_from_hresult(HRESULT result);

// A size query's answer: drivers that answer "insufficient buffer" with the
// length give what others give with "more data", which the channel expects.
[[nodiscard]] Status size_query_status(HRESULT result, ULONG bytes_returned);

}  // namespace burnbox::device::windows_backend
