/*
 * Translates Qt key events into virtual-key codes and records whether Shift, Control or G is held.
 * The state is one static object, registered as the process's key state when the first of these
 * keys is recorded.
 */
#include "gui/keyboard.h"

#include <QKeyEvent>

#include "platform/key_state.h"

namespace burnbox::gui {
namespace {

platform::KeyboardState& keyboard() {
  static platform::KeyboardState state;
  static const bool installed = [] {
    platform::set_key_state_port(&state);
    return true;
  }();
  (void)installed;
  return state;
}

}  // namespace

int virtual_key(const QKeyEvent& event) {
  const int key = event.key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return 0x0D;
  if (key == Qt::Key_Escape) return 0x1B;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  return 0;
}

void note_key(const QKeyEvent& event, bool pressed) {
  // Auto-repeat can deliver releases while the key is still down, which would make a held key look
  // released.
  if (event.isAutoRepeat()) return;
  switch (event.key()) {
    case Qt::Key_Shift:
      keyboard().set_held(platform::Key::kShift, pressed);
      break;
    case Qt::Key_Control:
      keyboard().set_held(platform::Key::kControl, pressed);
      break;
    case Qt::Key_G:
      keyboard().set_held(platform::Key::kG, pressed);
      break;
    default:
      break;
  }
}

}  // namespace burnbox::gui
