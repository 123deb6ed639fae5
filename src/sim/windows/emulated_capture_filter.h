#pragma once

#include <objbase.h>
#include <ocidl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/capture_filter.h"
#include "sim/windows/video_opener.h"

namespace burnbox::sim::windows_emulation {

// {2C7E4B1D-8F3A-4E62-9B0C-5D1A7E3F9C24}: the class of the emulated filters,
// named by the CLSID value of their video input category entries.
inline constexpr CLSID kEmulatedFilterClsid = {
    0x2C7E4B1D, 0x8F3A, 0x4E62, {0x9B, 0x0C, 0x5D, 0x1A, 0x7E, 0x3F, 0x9C, 0x24}};

// Reads a text value of the property bag the filter is loaded from.
using BagReader = std::function<std::optional<std::string>(const wchar_t* name)>;
// The bench's capture filter that an entry's property bag names; null when
// the bench does not show that camera now.
using FilterResolver = std::function<std::shared_ptr<device::CaptureFilter>(const BagReader& bag)>;
// How the camera an entry's property bag names opens its stream.
using VideoResolver = std::function<VideoOpener(const BagReader& bag)>;

// A COM class factory of emulated capture filters: DirectShow filters that
// the system device enumerator creates for an entry of the video input
// category and loads from its property bag (IPersistPropertyBag), and that
// answer IKsControl, IKsTopologyInfo and the maker driver's tunnel from the
// bench's filter that `resolve` gives, offering only the interfaces that
// filter has. With `resolve_video` a filter has a capture pin streaming the
// camera's video; without it, no pin. Returned with one reference.
IClassFactory* make_emulated_filter_factory(FilterResolver resolve, VideoResolver resolve_video = {});

// Objects and locks of the factories alive in this process (a DLL serving
// them may unload when there are none).
bool emulated_filters_in_use();

}  // namespace burnbox::sim::windows_emulation
