#pragma once

namespace burnbox::sim::usb {

// File in the testbed's root that tells a program running on it that its
// USB bus is the emulation of a bench, not the machine's.
inline constexpr const char* kEmulatedBusMarker = "burnbox-emulated-bus";

}  // namespace burnbox::sim::usb
