#pragma once

#include "gui/window_view.h"

namespace burnbox::multi {
class MultiWindow;
}

namespace burnbox::gui {

// What the multi-camera window draws itself: the port rows in their state's
// colour with a progress bar each, the camera count in its big font, and the
// per-port preview tiles.
ViewHooks multi_window_hooks(multi::MultiWindow& dialog, ui::Window& window);
// The Port Setting dialog's list of remembered ports.
ViewHooks port_setting_hooks();

// The fonts of the port list and of the camera count.
QFont port_list_font();
QFont camera_count_font();

}  // namespace burnbox::gui
