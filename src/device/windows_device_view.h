#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/device_port.h"
#include "device/device_record.h"
#include "device/usb_video_function.h"
#include "device/video_input_device.h"

// The ids of the port's video functions in the forms the camera layer, the
// operator, the settings files, the port memory and -HWID use, whatever the
// backend:
//
//   device path  \\?\usb#vid_1b3f&pid_2e02&mi_00#INSTANCE#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
//   instance id  USB\VID_1B3F&PID_2E02&MI_00\INSTANCE
//   its parent   USB\VID_1B3F&PID_2E02\DEVICE-INSTANCE   (the USB device of a composite)
//   above that   the function's hubs, nearest first
//
// A device with a single interface is not composite and has no "&MI_" part;
// a software camera is "ROOT\IMAGE\INSTANCE".
namespace burnbox::device {

std::string windows_device_path(const UsbVideoFunction& function);
std::string windows_instance_id(const UsbVideoFunction& function);
// The composite's USB device; empty for a function that is no composite's.
std::string windows_usb_device_id(const UsbVideoFunction& function);
// Most specific first: with the revision, then without.
std::vector<std::string> windows_hardware_ids(const UsbVideoFunction& function);
DeviceRecord windows_device_record(const UsbVideoFunction& function);

// The video input category in the port's order. kFail (with `out` empty)
// when the port cannot list its functions or has none.
[[nodiscard]] Status enumerate_video_inputs(DevicePort& port, std::vector<VideoInputDevice>& out);
// The records of the functions of a setup class, in the port's order.
[[nodiscard]] Status present_devices(DevicePort& port, SetupClass setup_class, std::vector<DeviceRecord>& out);
// Instance id of the parent of a function, its USB device or a hub above a
// function (ids compare without case); nullopt at the top or when unknown.
std::optional<std::string> parent_instance_id(DevicePort& port, const std::string& instance_id);

// The function a device path names; nullopt when it is not present.
std::optional<UsbVideoFunction> function_by_device_path(DevicePort& port, const std::string& device_path);
// The port's capture filter or preview of the function a listed device names;
// null when it is not present or cannot be opened.
std::shared_ptr<CaptureFilter> bind_capture_filter(DevicePort& port, const VideoInputDevice& device);
std::unique_ptr<VideoSource> open_video_source(DevicePort& port, const VideoInputDevice& device);

}  // namespace burnbox::device
