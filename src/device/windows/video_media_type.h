#pragma once

#include <dshow.h>

#include <optional>

#include "device/video_source.h"

namespace burnbox::device::windows_backend {

// DirectShow's media types of the formats the preview carries: video with a
// VIDEOINFOHEADER, the subtype named by the format's fourcc (YUY2, MJPG).

// The format of a video media type; nullopt for another kind of media or a
// format block that is not a VIDEOINFOHEADER.
std::optional<VideoFormat> video_format_of(const AM_MEDIA_TYPE& type);

// Fills `type` for `format`, its format block allocated with CoTaskMemAlloc
// (freed by clear_media_type). False when memory is short.
bool fill_media_type(const VideoFormat& format, AM_MEDIA_TYPE& type);
// A copy of `from` into `to`, its format block and reference its own.
bool copy_media_type(const AM_MEDIA_TYPE& from, AM_MEDIA_TYPE& to);
// Frees what a media type holds, leaving it empty.
void clear_media_type(AM_MEDIA_TYPE& type);
// A media type allocated with CoTaskMemAlloc, as IEnumMediaTypes and
// IAMStreamConfig hand them out; null when memory is short.
AM_MEDIA_TYPE* new_media_type(const VideoFormat& format);
void delete_media_type(AM_MEDIA_TYPE* type);

// The subtype of a fourcc ({FOURCC-0000-0010-8000-00AA00389B71}).
GUID subtype_of(uint32_t fourcc);

// The bytes of one frame: YUY2 has two per pixel; a compressed frame is at
// most as large as an uncompressed one of three.
uint32_t frame_bytes(const VideoFormat& format);

}  // namespace burnbox::device::windows_backend
