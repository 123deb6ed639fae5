#include "device/windows/video_media_type.h"

#include <cstring>

namespace burnbox::device::windows_backend {
namespace {

// 30 frames per second, in 100 ns units.
constexpr REFERENCE_TIME kFrameInterval = 333333;

bool fourcc_based(const GUID& subtype) {
  GUID base = subtype_of(0);
  base.Data1 = subtype.Data1;
  return std::memcmp(&base, &subtype, sizeof base) == 0;
}

}  // namespace

GUID subtype_of(uint32_t fourcc) {
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

uint32_t frame_bytes(const VideoFormat& format) {
  const uint32_t per_pixel = format.fourcc == kFourccYuy2 ? 2 : 3;
  return format.width * format.height * per_pixel;
}

std::optional<VideoFormat> video_format_of(const AM_MEDIA_TYPE& type) {
  if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo || !fourcc_based(type.subtype)) {
    return std::nullopt;
  }
  if (type.pbFormat == nullptr || type.cbFormat < sizeof(VIDEOINFOHEADER)) return std::nullopt;
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  const LONG height = info->bmiHeader.biHeight;
  return VideoFormat{type.subtype.Data1, static_cast<uint32_t>(info->bmiHeader.biWidth),
                     static_cast<uint32_t>(height < 0 ? -height : height)};
}

bool fill_media_type(const VideoFormat& format, AM_MEDIA_TYPE& type) {
  type = AM_MEDIA_TYPE{};
  auto* info = static_cast<VIDEOINFOHEADER*>(::CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  if (info == nullptr) return false;
  *info = VIDEOINFOHEADER{};
  info->AvgTimePerFrame = kFrameInterval;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = static_cast<LONG>(format.width);
  info->bmiHeader.biHeight = static_cast<LONG>(format.height);
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = format.fourcc == kFourccYuy2 ? 16 : 24;
  info->bmiHeader.biCompression = format.fourcc;
  info->bmiHeader.biSizeImage = frame_bytes(format);
  type.majortype = MEDIATYPE_Video;
  type.subtype = subtype_of(format.fourcc);
  type.bFixedSizeSamples = format.fourcc == kFourccYuy2;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = format.fourcc == kFourccYuy2 ? info->bmiHeader.biSizeImage : 0;
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof(VIDEOINFOHEADER);
  type.pbFormat = reinterpret_cast<BYTE*>(info);
  return true;
}

bool copy_media_type(const AM_MEDIA_TYPE& from, AM_MEDIA_TYPE& to) {
  to = from;
  to.pbFormat = nullptr;
  to.cbFormat = 0;
  if (from.cbFormat != 0 && from.pbFormat != nullptr) {
    to.pbFormat = static_cast<BYTE*>(::CoTaskMemAlloc(from.cbFormat));
    if (to.pbFormat == nullptr) {
      to.pUnk = nullptr;
      return false;
    }
    std::memcpy(to.pbFormat, from.pbFormat, from.cbFormat);
    to.cbFormat = from.cbFormat;
  }
  if (to.pUnk != nullptr) to.pUnk->AddRef();
  return true;
}

void clear_media_type(AM_MEDIA_TYPE& type) {
  if (type.pbFormat != nullptr) ::CoTaskMemFree(type.pbFormat);
  if (type.pUnk != nullptr) type.pUnk->Release();
  type = AM_MEDIA_TYPE{};
}

AM_MEDIA_TYPE* new_media_type(const VideoFormat& format) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(::CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type == nullptr) return nullptr;
  if (!fill_media_type(format, *type)) {
    ::CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

void delete_media_type(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return;
  clear_media_type(*type);
  ::CoTaskMemFree(type);
}

}  // namespace burnbox::device::windows_backend
