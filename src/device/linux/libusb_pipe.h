#pragma once

#include <memory>
#include <string>

#include "device/linux/control_pipe.h"

namespace burnbox::device::linux_backend {

// The machine's control pipe: a usbfs node opened by us and handed to libusb.
//
// The video driver holds a camera's video-control interface and its ioctl
// cannot carry this protocol's requests (it insists on each control's cached
// length and on declared selectors), so a pipe opened for an interface claims
// it on the first request with libusb's auto-detach, which unbinds the kernel
// driver, and releases it once no request has come for a while, which binds
// the driver again and brings the video nodes back. A burn keeps the
// interface for its whole run; an idle camera is previewable again soon after.
std::shared_ptr<ControlPipe> open_libusb_pipe(const std::string& node, int interface_number, int& error);

}  // namespace burnbox::device::linux_backend
