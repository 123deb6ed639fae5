#pragma once

#include <string>

namespace burnbox::sim::windows_emulation {

// Announces the arrival or removal of an emulated camera's capture
// interface with WM_DEVICECHANGE, as the system announces a real one, to
// the device-change windows of the Windows backend in every process of the
// session (wine sends no announcement for device nodes made by a program).
// Returns how many windows were told.
int announce_device_change(bool arrival, const std::string& device_path);

}  // namespace burnbox::sim::windows_emulation
