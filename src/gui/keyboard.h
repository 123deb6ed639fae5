#pragma once

class QKeyEvent;

// The keyboard as the controllers know it: Windows virtual-key codes, and
// whether Shift, Control and 'G' are held now (the product asks for them).
namespace burnbox::gui {

// 0x0D Enter, 0x1B Esc, '0'-'9', 'A'-'Z'; 0 for any other key.
int virtual_key(const QKeyEvent& event);

// Records a press or release of a key the product asks about. The first
// call installs the front end's keyboard as the process's key state.
void note_key(const QKeyEvent& event, bool pressed);

}  // namespace burnbox::gui
