#include "gui/win32/frame_picture.h"

// clang-format off
#include <windows.h>
#include <wincodec.h>
// clang-format on

#include <algorithm>

namespace burnbox::gui::win32 {
namespace {

uint32_t clamp_byte(int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

// ITU-R BT.601, video range; BGRX as a DIB keeps it.
uint32_t yuv_pixel(int y, int u, int v) {
  const int c = y - 16, d = u - 128, e = v - 128;
  const uint32_t red = clamp_byte((298 * c + 409 * e + 128) >> 8);
  const uint32_t green = clamp_byte((298 * c - 100 * d - 208 * e + 128) >> 8);
  const uint32_t blue = clamp_byte((298 * c + 516 * d + 128) >> 8);
  return (red << 16) | (green << 8) | blue;
}

// Each pixel of the picture takes the frame's pixel under its centre.
FramePicture yuy2_picture(const device::VideoFrame& frame, int width, int height) {
  const int in_width = static_cast<int>(frame.format.width), in_height = static_cast<int>(frame.format.height);
  if (in_width < 2 || in_height < 1 ||
      frame.data.size() < static_cast<size_t>(in_width) * static_cast<size_t>(in_height) * 2) {
    return {};
  }
  FramePicture picture{width, height, frame.sequence, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int row = 0; row < height; ++row) {
    const int source_row = std::min(in_height - 1, (2 * row + 1) * in_height / (2 * height));
    const uint8_t* line = frame.data.data() + static_cast<size_t>(source_row) * in_width * 2;
    uint32_t* out = picture.pixels.data() + static_cast<size_t>(row) * width;
    for (int x = 0; x < width; ++x) {
      const int source_x = std::min(in_width - 1, (2 * x + 1) * in_width / (2 * width));
      const uint8_t* pair = line + static_cast<size_t>(source_x & ~1) * 2;
      out[x] = yuv_pixel(line[static_cast<size_t>(source_x) * 2], pair[1], pair[3]);
    }
  }
  return picture;
}

template <typename T>
struct Released {
  T* object = nullptr;
  ~Released() {
    if (object != nullptr) object->Release();
  }
  T** put() { return &object; }
  T* operator->() const { return object; }
};

// The system's decoder, scaling as it decodes; nothing for a frame it cannot read.
FramePicture jpeg_picture(const device::VideoFrame& frame, int width, int height) {
  Released<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.put())))) {
    return {};
  }
  Released<IWICStream> stream;
  Released<IWICBitmapDecoder> decoder;
  Released<IWICBitmapFrameDecode> decoded;
  Released<IWICBitmapScaler> scaler;
  Released<IWICFormatConverter> converter;
  if (FAILED(factory->CreateStream(stream.put())) ||
      FAILED(
          stream->InitializeFromMemory(const_cast<BYTE*>(frame.data.data()), static_cast<DWORD>(frame.data.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.object, nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())) ||
      FAILED(decoder->GetFrame(0, decoded.put())) || FAILED(factory->CreateBitmapScaler(scaler.put())) ||
      FAILED(scaler->Initialize(decoded.object, static_cast<UINT>(width), static_cast<UINT>(height),
                                WICBitmapInterpolationModeLinear)) ||
      FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(scaler.object, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return {};
  }
  FramePicture picture{width, height, frame.sequence, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  if (FAILED(converter->CopyPixels(nullptr, static_cast<UINT>(width) * 4, static_cast<UINT>(picture.pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(picture.pixels.data())))) {
    return {};
  }
  return picture;
}

}  // namespace

void fit_picture(int frame_width, int frame_height, int area_width, int area_height, int& width, int& height) {
  width = height = 0;
  if (frame_width <= 0 || frame_height <= 0 || area_width <= 0 || area_height <= 0) return;
  if (static_cast<int64_t>(area_width) * frame_height <= static_cast<int64_t>(area_height) * frame_width) {
    width = area_width;
    height = std::max(1, static_cast<int>(static_cast<int64_t>(area_width) * frame_height / frame_width));
  } else {
    height = area_height;
    width = std::max(1, static_cast<int>(static_cast<int64_t>(area_height) * frame_width / frame_height));
  }
}

FramePicture frame_picture(const device::VideoFrame& frame, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  if (frame.format.fourcc == device::kFourccYuy2) return yuy2_picture(frame, width, height);
  if (frame.format.fourcc == device::kFourccMjpg) return jpeg_picture(frame, width, height);
  return {};
}

}  // namespace burnbox::gui::win32
