#include <windows.h>

#include "platform/key_state.h"

namespace burnbox::platform {

bool system_key_held(Key key) {
  int virtual_key = key == Key::kShift ? VK_SHIFT : key == Key::kControl ? VK_CONTROL : 'G';
  return (static_cast<unsigned short>(::GetKeyState(virtual_key)) & 0x8000u) != 0;
}

}  // namespace burnbox::platform
