#pragma once

#include <functional>

namespace burnbox::app {

// How a command that runs a window headless lets a signal close it: it hands
// over a closer while its window runs, and an empty one when it has ended.
using AttachCloser = std::function<void(std::function<void()>)>;

}  // namespace burnbox::app
