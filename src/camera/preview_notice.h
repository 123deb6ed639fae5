#pragma once

#include <functional>

// How a front end hears that a preview has something new to show: a frame
// arrived, or a preview started or stopped (with its verdict text). The
// listener runs on the thread of the change, the stream's own thread for
// frames, and must only schedule a redraw on its UI thread.
namespace burnbox::camera {

using PreviewListener = std::function<void()>;

// Installs the process's listener; an empty one removes it.
void set_preview_listener(PreviewListener listener);

// Called by the previews on every change.
void notify_preview_changed();

}  // namespace burnbox::camera
