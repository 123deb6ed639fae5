/*
 * Turns a setup packet into either a byte count or a negative errno, and builds the descriptors
 * that such requests read back. The constructor fixes descriptors and interface list once;
 * afterwards nothing here changes them. control() sorts requests by type: standard ones are
 * answered from the stored identity after a check that the camera is still the same arrival, and
 * class requests to an interface go on to the bench camera together with the generation. The
 * camera's status then comes back through urb_errno_of(), whose positive errno is negated here.
 */
#include "sim/usb/usb_camera_device.h"

#include <algorithm>
#include <cerrno>

#include "base/byte_order.h"
#include "base/protocol.h"

namespace burnbox::sim::usb {
namespace {

// Fields of request_type, below the direction bit. For example 0xA1 & 0x60 is 0x20 (class) and
// 0xA1 & 0x1F is 0x01 (interface), so it goes to extension_unit().
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeStandard = 0x00;
constexpr uint8_t kTypeClass = 0x20;
constexpr uint8_t kRecipientMask = 0x1F;
constexpr uint8_t kRecipientInterface = 0x01;

constexpr uint8_t kGetStatus = 0x00;
constexpr uint8_t kGetDescriptor = 0x06;
constexpr uint8_t kGetConfiguration = 0x08;
constexpr uint8_t kSetConfiguration = 0x09;
constexpr uint8_t kGetInterface = 0x0A;
constexpr uint8_t kSetInterface = 0x0B;

// The high byte of a descriptor request's value; the low byte is the index, so 0x0302 asks for
// string 2.
constexpr uint8_t kDescriptorDevice = 1;
constexpr uint8_t kDescriptorConfiguration = 2;
constexpr uint8_t kDescriptorString = 3;

// The unit of the bench's own property set in the first video function (the
// configuration descriptor declares it so).
constexpr uint8_t kOwnUnitId = 4;
constexpr uint8_t kFirstFunctionInterface = 0;
constexpr uint8_t kConfigurationValue = 1;

const Guid& unit_guid(XuKind kind) {
  switch (kind) {
    case XuKind::kPrimary:
      return protocol::kXuPrimaryGuid;
    case XuKind::kAlternate:
      return protocol::kXuAlternateGuid;
    case XuKind::kNone:
      break;
  }
  // A camera without the bench's unit still declares an extension unit, under a foreign GUID;
  // extension_unit() refuses requests to it.
  return foreign_xu_guid();
}

// Copies as much as fits and answers that count; a short read is no error. A host asking for 8
// bytes of the 18-byte device descriptor gets 8.
int answer(std::span<const uint8_t> bytes, std::span<uint8_t> data) {
  size_t n = std::min(bytes.size(), data.size());
  std::copy_n(bytes.begin(), n, data.begin());
  return static_cast<int>(n);
}

}  // namespace

// Multi-byte fields are little-endian: bytes 6 and 7 holding 40 00 give a length of 64.
SetupPacket SetupPacket::parse(std::span<const uint8_t, 8> bytes) {
  return SetupPacket{.request_type = bytes[0],
                     .request = bytes[1],
                     .value = get_le16(&bytes[2]),
                     .index = get_le16(&bytes[4]),
                     .length = get_le16(&bytes[6])};
}

// The result is positive, or 0 for success; callers negate it where a negative errno is due.
int urb_errno_of(Status status) {
  if (status == kOk) return 0;
  if (status == kStatusDeviceNotFunctioning) return EPROTO;
  return EPIPE;
}

UsbCameraDevice::UsbCameraDevice(std::shared_ptr<SimCamera> camera, uint64_t generation, const CameraConfig& config,
                                 const UsbIdentity& identity)
    : camera_(std::move(camera)), generation_(generation), config_(config), identity_(identity) {
  // Built first, because descriptors_ takes a copy of it below. The device descriptor must stay in
  // front: standard() serves the first 18 bytes as that descriptor.
  configuration_ = configuration_descriptor(unit_guid(config.xu), config.second_function);
  auto device = device_descriptor(identity);
  descriptors_.assign(device.begin(), device.end());
  descriptors_.insert(descriptors_.end(), configuration_.begin(), configuration_.end());
  uint8_t functions = config.second_function ? 2 : 1;
  for (uint8_t f = 0; f < functions; ++f) {
    // Each function takes two consecutive numbers, control then streaming: function 0 has
    // interfaces 0 and 1, function 1 has 2 and 3.
    interfaces_.push_back({static_cast<uint8_t>(2 * f), 1});
    interfaces_.push_back({static_cast<uint8_t>(2 * f + 1), 2});
  }
}

int UsbCameraDevice::control(const SetupPacket& setup, std::span<uint8_t> data) {
  if ((setup.request_type & kTypeMask) == kTypeStandard) return standard(setup, data);
  if ((setup.request_type & kTypeMask) == kTypeClass && (setup.request_type & kRecipientMask) == kRecipientInterface) {
    return extension_unit(setup, data);
  }
  return -EPIPE;
}

int UsbCameraDevice::standard(const SetupPacket& setup, std::span<uint8_t> data) {
  // A camera that has left the bus answers nothing at all.
  SimCamera::Snapshot now = camera_->snapshot(clock::now());
  // A restarted camera is present again but under a new generation, so presence alone would let
  // this old instance answer for its successor.
  if (!now.present || now.generation != generation_) return -EPROTO;
  switch (setup.request) {
    case kGetStatus: {
      const uint8_t status[2] = {0, 0};
      return answer(status, data);
    }
    case kGetConfiguration: {
      const uint8_t value[1] = {kConfigurationValue};
      return answer(value, data);
    }
    case kSetConfiguration:
      // Configuration 1 is the sole choice; any other value, 0 included, stalls.
      return setup.value == kConfigurationValue ? 0 : -EPIPE;
    case kGetInterface: {
      const uint8_t alternate[1] = {0};
      return answer(alternate, data);
    }
    case kSetInterface:
      // Interfaces have just alternate setting 0, matching what kGetInterface reports.
      return setup.value == 0 ? 0 : -EPIPE;
    case kGetDescriptor:
      break;
    default:
      return -EPIPE;
  }
  auto index = static_cast<uint8_t>(setup.value & 0xFF);
  switch (setup.value >> 8) {
    case kDescriptorDevice:
      return answer(std::span(descriptors_).first(18), data);
    case kDescriptorConfiguration:
      return index == 0 ? answer(configuration_, data) : -EPIPE;
    case kDescriptorString: {
      auto text = string_descriptor(identity_, index);
      return text ? answer(*text, data) : -EPIPE;
    }
    default:
      return -EPIPE;
  }
}

int UsbCameraDevice::extension_unit(const SetupPacket& setup, std::span<uint8_t> data) {
  // An index of 0x0400 means unit 4 on interface 0, and a value of 0x0200 means selector 2.
  auto unit = static_cast<uint8_t>(setup.index >> 8);
  auto interface_number = static_cast<uint8_t>(setup.index & 0xFF);
  auto selector = static_cast<uint8_t>(setup.value >> 8);
  // Only the first function has the bench's unit; the other units of the
  // configuration (camera terminal, processing unit, a foreign extension
  // unit) take no request of this protocol.
  if (unit != kOwnUnitId || interface_number != kFirstFunctionInterface || config_.xu == XuKind::kNone) return -EPIPE;
  XuRequest request;
  switch (setup.request) {
    case protocol::kRequestGetCur:
      request = XuRequest::kGetCur;
      break;
    case protocol::kRequestGetLen:
      request = XuRequest::kGetLen;
      break;
    case protocol::kRequestSetCur:
      request = XuRequest::kSetCur;
      break;
    default:
      return -EPIPE;
  }
  uint32_t length = 0;
  if (request == XuRequest::kGetLen) {
    // The length is answered as two little-endian bytes, so a smaller room is refused before the
    // camera sees the request.
    if (data.size() < 2) return -EPIPE;
    Status status = camera_->transfer(generation_, "usb", request, selector, {}, length);
    if (status != kOk) return -urb_errno_of(status);
    put_le16(data.data(), static_cast<uint16_t>(length));
    return 2;
  }
  Status status = camera_->transfer(generation_, "usb", request, selector, data, length);
  if (status != kOk) return -urb_errno_of(status);
  // Success counts the whole span as transferred, so the caller must size it to the request
  // beforehand.
  return static_cast<int>(data.size());
}

}  // namespace burnbox::sim::usb
