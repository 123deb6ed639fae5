#pragma once

#include <dshow.h>
#include <qedit.h>

namespace burnbox::device::windows_backend {

// The system's sample grabber and null renderer (qedit.dll), whose classes
// the compiler's headers do not name.
inline constexpr CLSID kClsidSampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr CLSID kClsidNullRenderer = {
    0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// The callback kind of ISampleGrabber::SetCallback that hands the frame's
// bytes (BufferCB).
inline constexpr long kGrabberBufferCallback = 1;

}  // namespace burnbox::device::windows_backend
