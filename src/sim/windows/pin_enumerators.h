#pragma once

#include <dshow.h>

#include <vector>

#include "device/video_source.h"

namespace burnbox::sim::windows_emulation {

// The enumerators an emulated filter hands out, each returned with one
// reference: of its pins (the one given, or none), and of a pin's media
// types (one per format, in order).
IEnumPins* make_pin_enumerator(IPin* pin);
IEnumMediaTypes* make_media_type_enumerator(std::vector<device::VideoFormat> formats);

}  // namespace burnbox::sim::windows_emulation
