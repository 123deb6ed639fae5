#pragma once

#include "base/result.h"
#include "base/status.h"
#include "flash/download_job.h"

namespace burnbox::flash {
class XuLink;
struct EngineState;
}  // namespace burnbox::flash

namespace burnbox::download {

// The download for cameras whose flash may hold a two-stage layout (a loader
// below 0x7000, the info block at 0x7000, the application stage above):
// refuses images that would destroy a loader the camera depends on ("you
// cannot pass"), writes either the whole image from address 0 (a camera
// without the layout) or the stage at the address its info block names, reads
// it back, and then rewrites the info block to point at the new stage.
// kOk; kFail, with status 27 and percentage 100.
Result download_staged(flash::XuLink& link, flash::EngineState& state, const flash::DownloadJob& job);

}  // namespace burnbox::download
