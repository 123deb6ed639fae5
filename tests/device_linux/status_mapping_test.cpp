/*
 * Pins the table from errno values to the statuses the rest of the program acts on, and then the
 * route from libusb codes through errno to the same statuses. Both tests run through a table and
 * name the failing code in the message.
 */
#include "device/linux/status_mapping.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <cerrno>

namespace burnbox::device::linux_backend {
namespace {

TEST(StatusMapping, ErrnoBecomesTheStatusTheCameraLayerExpects) {
  struct Case {
    int error;
    Status status;
  } cases[] = {
      {0, kOk},
      {EBUSY, kStatusNotReady},
      {EAGAIN, kStatusNotReady},
      {ENODEV, kStatusDeviceNotFunctioning},
      {ESHUTDOWN, kStatusDeviceNotFunctioning},
      {EPROTO, kStatusDeviceNotFunctioning},
      {ETIMEDOUT, kStatusDeviceNotFunctioning},
      {EPIPE, E_FAIL_STATUS},
      {EACCES, kStatusAccessDenied},
      {EPERM, kStatusAccessDenied},
      {EIO, E_FAIL_STATUS},
  };
  // A busy device maps to "not ready", which is kept apart from a device that is gone or silent.
  for (const Case& c : cases) EXPECT_EQ(status_from_errno(c.error), c.status) << "errno " << c.error;
}

TEST(StatusMapping, LibusbErrorsMapThroughTheirErrno) {
  struct Case {
    int libusb_error;
    Status status;
  } cases[] = {
      {LIBUSB_ERROR_BUSY, kStatusNotReady},
      {LIBUSB_ERROR_NO_DEVICE, kStatusDeviceNotFunctioning},
      {LIBUSB_ERROR_TIMEOUT, kStatusDeviceNotFunctioning},
      {LIBUSB_ERROR_IO, kStatusDeviceNotFunctioning},  // protocol errors on the bus
      {LIBUSB_ERROR_PIPE, E_FAIL_STATUS},
      {LIBUSB_ERROR_ACCESS, kStatusAccessDenied},
  };
  // LIBUSB_ERROR_IO must not become EIO on the way: EIO maps to the general failure above, but
  // this case expects "device not functioning".
  for (const Case& c : cases) {
    EXPECT_EQ(status_from_errno(errno_from_libusb(c.libusb_error)), c.status) << libusb_error_name(c.libusb_error);
  }
}

}  // namespace
}  // namespace burnbox::device::linux_backend
