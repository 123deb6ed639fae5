#pragma once

#include <memory>
#include <vector>

#include "device/ks_control.h"
#include "device/linux/usb_descriptors.h"
#include "device/linux/uvc_requests.h"

namespace burnbox::device::linux_backend {

// Kernel-streaming property access on the extension units of a video
// function, answered the way a Windows capture filter answers it: node ids
// are the positions of the units in the topology; a property set other than
// the unit's GUID is "set not found"; a read with no buffer is a size query
// answered "more data" with the control's length.
class UvcKsControl final : public KsControl {
 public:
  UvcKsControl(std::shared_ptr<UvcRequests> requests, std::vector<ExtensionUnit> units)
      : requests_(std::move(requests)), units_(std::move(units)) {}

  [[nodiscard]] Status property(const KsNodeRequest& request, std::span<uint8_t> data,
                                uint32_t& bytes_returned) override;

 private:
  std::shared_ptr<UvcRequests> requests_;
  std::vector<ExtensionUnit> units_;
};

}  // namespace burnbox::device::linux_backend
