#pragma once

#include <cstdint>

#include "base/protocol.h"

namespace burnbox {

// The maker's ids in force for this process: the built-in values of
// protocol.h, which the bench understands, unless the settings file of a
// station with real cameras names the maker's own.
struct MakerIds {
  uint16_t maker_vid = protocol::MakerVid;
  uint16_t reference_pid = protocol::ReferencePid;
  uint16_t customer_vid = protocol::CustomerVid;
};

const MakerIds& maker_ids();
// Set once at start-up, before any worker thread runs.
void set_maker_ids(const MakerIds& ids);

}  // namespace burnbox
