#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/status.h"
#include "sim/filter_link.h"

namespace burnbox::sim::windows_emulation {

// Makes the bench's cameras visible to the machine's own enumerations:
// an entry per video input in DirectShow's video input category
// (HKCR\CLSID\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\Instance\NAME with
// "CLSID" = the emulated filter's class, "FriendlyName", "DevicePath" and
// `extra_values`, which the filter reads from its property bag) and a
// SetupAPI device node per device record, in its setup class, with its
// hardware ids, location and friendly name. Every entry and node made here
// carries a mark, so that unregister_bench_cameras removes them (and what an
// earlier run left) and nothing else. Registering again brings them up to
// the listing: the entries and nodes of cameras that stayed are kept, those
// of cameras that left removed. An error names what could not be made.
[[nodiscard]] Status register_bench_cameras(const BenchListing& listing,
                                            const std::map<std::wstring, std::string>& extra_values,
                                            std::string& error);
void unregister_bench_cameras();

// The emulated filter's class as an in-process server in `dll` (for other
// processes), or none (a process that registers its class factory itself).
[[nodiscard]] Status register_filter_server(const std::wstring& dll, std::string& error);
void unregister_filter_server();

}  // namespace burnbox::sim::windows_emulation
