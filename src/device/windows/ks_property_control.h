#pragma once

#include <wrl/client.h>

#include "device/ks_control.h"
#include "device/windows/kernel_streaming.h"

namespace burnbox::device::windows_backend {

// Kernel-streaming property requests on a capture filter's topology node
// (IKsControl::KsProperty with a KSP_NODE): a read passes the buffer, a size
// query none (answered "more data" with the control's length), a write the
// value. Statuses as status_from_hresult gives them.
class KsPropertyControl final : public KsControl {
 public:
  explicit KsPropertyControl(Microsoft::WRL::ComPtr<IKsControl> control) : control_(std::move(control)) {}

  [[nodiscard]] Status property(const KsNodeRequest& request, std::span<uint8_t> data,
                                uint32_t& bytes_returned) override;

 private:
  Microsoft::WRL::ComPtr<IKsControl> control_;
};

}  // namespace burnbox::device::windows_backend
