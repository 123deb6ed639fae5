#include "device/windows/directshow_video_source.h"

#include <evcode.h>

#include "base/discard.h"
#include "base/trace.h"
#include "device/windows/frame_grabber_callback.h"
#include "device/windows/wide_text.h"
#include "device/windows/windows_status.h"

namespace burnbox::device::windows_backend {
namespace {

using Microsoft::WRL::ComPtr;

// EC_DEVICE_LOST's second parameter: 0 the device left, 1 it came back.
constexpr LONG_PTR kDeviceRemoved = 0;

}  // namespace

std::unique_ptr<DirectShowVideoSource> DirectShowVideoSource::open(const VideoInputEntry& entry) {
  if (!entry.moniker) return nullptr;
  ComPtr<IBaseFilter> filter;
  if (FAILED(entry.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                         reinterpret_cast<void**>(filter.GetAddressOf())))) {
    return nullptr;
  }
  HRESULT result = S_OK;
  std::unique_ptr<CaptureGraph> graph = CaptureGraph::build(std::move(filter), wide(entry.friendly_name), result);
  if (!graph) {
    trace("preview of %s: no capture graph (0x%08lX)\n", entry.device_path.c_str(), static_cast<unsigned long>(result));
    return nullptr;
  }
  return std::unique_ptr<DirectShowVideoSource>(new DirectShowVideoSource(std::move(graph)));
}

DirectShowVideoSource::DirectShowVideoSource(std::unique_ptr<CaptureGraph> graph)
    : graph_(std::move(graph)), stop_watching_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

DirectShowVideoSource::~DirectShowVideoSource() {
  {
    std::lock_guard lock(mutex_);
    discard(stop_locked(), "the source goes: nobody is left to hear a failed stop");
  }
  ComApartment apartment;
  graph_.reset();
  if (stop_watching_ != nullptr) ::CloseHandle(stop_watching_);
}

std::vector<VideoFormat> DirectShowVideoSource::formats() {
  ComApartment apartment;
  std::lock_guard lock(mutex_);
  return graph_->formats();
}

VideoFormat DirectShowVideoSource::current_format() {
  ComApartment apartment;
  std::lock_guard lock(mutex_);
  return graph_->current_format();
}

Status DirectShowVideoSource::set_format(const VideoFormat& format) {
  ComApartment apartment;
  std::lock_guard lock(mutex_);
  if (streaming_) return kStatusNotReady;
  HRESULT result = graph_->set_format(format);
  if (FAILED(result)) trace("preview: format not taken (0x%08lX)\n", static_cast<unsigned long>(result));
  return SUCCEEDED(result) ? kOk : status_from_hresult(result);
}

Status DirectShowVideoSource::start(FrameCallback on_frame) {
  ComApartment apartment;
  std::lock_guard lock(mutex_);
  if (streaming_ || stop_watching_ == nullptr) return E_FAIL_STATUS;
  const VideoFormat format = graph_->current_format();
  if (format.fourcc == 0) return E_FAIL_STATUS;
  callback_ = new FrameGrabberCallback(format, std::move(on_frame));
  HRESULT result = graph_->render(format, callback_);
  // The frames are what the grabber was connected with, which a converter
  // the builder put in may have made of the capture pin's format.
  if (SUCCEEDED(result)) callback_->set_format(graph_->rendered_format().value_or(format));
  ended_ = kOk;
  ::ResetEvent(stop_watching_);
  if (SUCCEEDED(result)) result = graph_->run();
  if (FAILED(result)) {
    trace("preview: the capture graph does not run (0x%08lX)\n", static_cast<unsigned long>(result));
    callback_->close();
    (void)graph_->stop();
    callback_->Release();
    callback_ = nullptr;
    return status_from_hresult(result);
  }
  streaming_ = true;
  watcher_ = std::thread([this] { watch_events(); });
  return kOk;
}

Status DirectShowVideoSource::stop() {
  ComApartment apartment;
  std::lock_guard lock(mutex_);
  return stop_locked();
}

Status DirectShowVideoSource::stop_locked() {
  if (!streaming_) return kFail;
  ::SetEvent(stop_watching_);
  watcher_.join();
  callback_->close();
  HRESULT result = graph_->stop();
  callback_->Release();
  callback_ = nullptr;
  streaming_ = false;
  if (ended_ != kOk) return ended_;
  return SUCCEEDED(result) ? kOk : status_from_hresult(result);
}

// Follows the graph's notifications until stop() or a lost device, which
// stops the graph at once: its capture filter has nothing more to give.
void DirectShowVideoSource::watch_events() {
  ComApartment apartment;
  IMediaEvent* events = graph_->events();
  OAEVENT handle = 0;
  if (events == nullptr || FAILED(events->GetEventHandle(&handle)) || handle == 0) {
    ::WaitForSingleObject(stop_watching_, INFINITE);
    return;
  }
  HANDLE waits[2] = {stop_watching_, reinterpret_cast<HANDLE>(handle)};
  while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    long code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
      const bool lost = handle_event(code, first, second);
      events->FreeEventParams(code, first, second);
      if (!lost) continue;
      callback_->close();
      (void)graph_->stop();
      return;
    }
  }
}

// True when the event ends the stream.
bool DirectShowVideoSource::handle_event(long code, LONG_PTR first, LONG_PTR second) {
  switch (code) {
    case EC_DEVICE_LOST:
      if (second != kDeviceRemoved) return false;
      trace("preview: the capture device was lost\n");
      ended_ = kStatusDeviceNotFunctioning;
      return true;
    case EC_ERRORABORT:
    case EC_ERRORABORTEX:
    case EC_STREAM_ERROR_STOPPED: {
      const Status status = status_from_hresult(static_cast<HRESULT>(first));
      trace("preview: the stream was aborted (0x%08lX)\n", static_cast<unsigned long>(first));
      ended_ = failed(status) ? status : kStatusDeviceNotFunctioning;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace burnbox::device::windows_backend
