#pragma once

#include <dshow.h>
#include <qedit.h>

#include <atomic>
#include <cstdint>

#include "device/video_source.h"

namespace burnbox::device::windows_backend {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The sample grabber's callback: each frame's bytes, as the grabber hands
// them over on the streaming thread, become a numbered frame of the format
// the graph was rendered with. Closed, it passes no frame on. Made with one
// reference.
class FrameGrabberCallback final : public ISampleGrabberCB {
 public:
  FrameGrabberCallback(VideoFormat format, VideoSource::FrameCallback on_frame)
      : format_(format), on_frame_(std::move(on_frame)) {}
  FrameGrabberCallback(const FrameGrabberCallback&) = delete;
  FrameGrabberCallback& operator=(const FrameGrabberCallback&) = delete;

  void close() { open_ = false; }
  // The format the graph was connected with; set before it runs.
  void set_format(const VideoFormat& format) { format_ = format; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references_); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP BufferCB(double time, BYTE* buffer, long length) override;

 private:
  ~FrameGrabberCallback() = default;

  VideoFormat format_;
  const VideoSource::FrameCallback on_frame_;
  std::atomic<bool> open_{true};
  std::atomic<uint64_t> sequence_{0};
  std::atomic<long> references_{1};
};

#pragma GCC diagnostic pop

}  // namespace burnbox::device::windows_backend
