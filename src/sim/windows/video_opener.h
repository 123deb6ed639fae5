#pragma once

#include <functional>
#include <memory>

#include "sim/remote_video.h"

namespace burnbox::sim::windows_emulation {

// Opens the bench camera's stream for an emulated filter's capture pin; null
// when the bench has none.
using VideoOpener = std::function<std::unique_ptr<RemoteVideo>()>;

}  // namespace burnbox::sim::windows_emulation
