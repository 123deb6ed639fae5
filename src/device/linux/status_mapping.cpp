/*
 * Translates failures into the camera layer's statuses through one shared table. libusb codes
 * first become positive errno values, so a failed transfer and a failed system call then take the
 * same path through the errno switch. Both switches have a default, so an unlisted code still
 * comes out as a failure.
 */
#include "device/linux/status_mapping.h"

#include <libusb.h>

#include <cerrno>

namespace burnbox::device::linux_backend {

// The number must be positive: -EBUSY would miss its case and land in the default, so callers
// holding a negative result negate it first.
Status status_from_errno(int error) {
  switch (error) {
    case 0:
      return kOk;
    case EBUSY:
    case EAGAIN:
      return kStatusNotReady;
    case ENODEV:
    case ESHUTDOWN:
    case EPROTO:
    case ETIMEDOUT:
      return kStatusDeviceNotFunctioning;
    case EPIPE:
      return E_FAIL_STATUS;
    case EACCES:
    case EPERM:
      return kStatusAccessDenied;
    case ENOENT:
      return kStatusFileNotFound;
    case EINVAL:
      return kStatusInvalidArgument;
    // EOVERFLOW, EINTR, ENOMEM, EOPNOTSUPP and EIO from the libusb mapping end here, so callers
    // cannot tell them apart, nor from a stall.
    default:
      return E_FAIL_STATUS;
  }
}

int errno_from_libusb(int libusb_error) {
  switch (libusb_error) {
    case LIBUSB_SUCCESS:
      return 0;
    // libusb folds the protocol-level transfer failures (EPROTO, EILSEQ,
    // ECOMM, ENOSR) into its I/O error.
    case LIBUSB_ERROR_IO:
      return EPROTO;
    case LIBUSB_ERROR_INVALID_PARAM:
      return EINVAL;
    case LIBUSB_ERROR_ACCESS:
      return EACCES;
    case LIBUSB_ERROR_NO_DEVICE:
      return ENODEV;
    case LIBUSB_ERROR_NOT_FOUND:
      return ENOENT;
    case LIBUSB_ERROR_BUSY:
      return EBUSY;
    case LIBUSB_ERROR_TIMEOUT:
      return ETIMEDOUT;
    case LIBUSB_ERROR_OVERFLOW:
      return EOVERFLOW;
    case LIBUSB_ERROR_PIPE:
      return EPIPE;
    case LIBUSB_ERROR_INTERRUPTED:
      return EINTR;
    case LIBUSB_ERROR_NO_MEM:
      return ENOMEM;
    case LIBUSB_ERROR_NOT_SUPPORTED:
      return EOPNOTSUPP;
    default:
      return EIO;
  }
}

bool is_access_error(int error) { return error == EACCES || error == EPERM; }

std::string no_access_message(const std::string& node) {
  return "no access to " + node + ": install the udev rule " + kUdevRuleName + " (copy data/udev/" + kUdevRuleName +
         " to /etc/udev/rules.d/, run 'udevadm control --reload', then plug the camera in again)";
}

}  // namespace burnbox::device::linux_backend
