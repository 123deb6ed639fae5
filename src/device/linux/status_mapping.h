#pragma once

#include <string>

#include "base/status.h"

// How the machine's error numbers reach the camera layer: as the statuses a
// Windows capture filter would have answered, so that the channel's waits and
// retries work unchanged on Linux.
namespace burnbox::device::linux_backend {

// Statuses of this backend beyond the shared ones.
constexpr Status kStatusNotSupported = hresult(0x80070032);  // ERROR_NOT_SUPPORTED

// errno (positive) to status: EBUSY and EAGAIN are "not ready"; a device that
// left or stopped answering is "not functioning"; a stall is a generic
// failure; no permission is "access denied".
[[nodiscard]] Status status_from_errno(int error);

// libusb's negative error codes to the errno they stand for.
int errno_from_libusb(int libusb_error);

// True for the errors that mean the user lacks permission on a device node.
bool is_access_error(int error);

// The message shown when a device node cannot be opened for lack of
// permission; names the node and the udev rule that grants access.
std::string no_access_message(const std::string& node);

inline constexpr const char* kUdevRuleName = "70-burnbox.rules";

}  // namespace burnbox::device::linux_backend
