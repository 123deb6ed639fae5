#include "platform/key_state.h"

namespace burnbox::platform {

namespace {

std::atomic<const KeyStatePort*> installed_port{nullptr};

}  // namespace

void set_key_state_port(const KeyStatePort* port) { installed_port.store(port); }

bool key_held(Key key) {
  const KeyStatePort* port = installed_port.load();
#ifdef _WIN32
  if (port == nullptr) return system_key_held(key);
#endif
  return port != nullptr && port->is_held(key);
}

bool shift_and_control_held() { return key_held(Key::kShift) && key_held(Key::kControl); }

}  // namespace burnbox::platform
