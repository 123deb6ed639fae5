/*
 * Stands in for a USB control pipe so tests can script replies and inspect requests. The opener
 * hands out one shared FakePipe, and every transfer on it is logged in order before its reply is
 * looked up.
 */
#include "device_linux/fake_pipe.h"

#include <algorithm>

namespace burnbox::testing {
namespace {

// The three fields fill separate bit ranges, so keys cannot collide: 6, 0x0307, 0x0409 gives
// 0x603070409.
uint64_t key(uint8_t request, uint16_t value, uint16_t index) {
  return static_cast<uint64_t>(request) << 32 | static_cast<uint64_t>(value) << 16 | index;
}

}  // namespace

int FakePipe::transfer(const device::linux_backend::ControlSetup& setup, std::span<uint8_t> data) {
  bool in = (setup.request_type & 0x80) != 0;
  sent.push_back({setup, in ? std::vector<uint8_t>(data.size()) : std::vector<uint8_t>(data.begin(), data.end())});
  auto it = answers_.find(key(setup.request, setup.value, setup.index));
  // Without a script the transfer succeeds in full, and a read leaves the caller's buffer
  // untouched.
  if (it == answers_.end()) return static_cast<int>(data.size());
  const Answer& a = it->second;
  if (a.error != 0) return a.error;
  if (in) std::copy_n(a.bytes.begin(), std::min(a.bytes.size(), data.size()), data.begin());
  return a.count >= 0 ? a.count : static_cast<int>(data.size());
}

void FakePipe::answer(uint8_t request, uint16_t value, uint16_t index, Answer answer) {
  answers_[key(request, value, index)] = std::move(answer);
}

device::linux_backend::PipeOpener FakePipeOpener::function() {
  // The function keeps a pointer to this opener, which must outlive it. Setting error later
  // affects the next open.
  return [this](const std::string& node, int interface_number, int& out_error) {
    opened.emplace_back(node, interface_number);
    out_error = error;
    return error != 0 ? nullptr : std::static_pointer_cast<device::linux_backend::ControlPipe>(pipe);
  };
}

}  // namespace burnbox::testing
