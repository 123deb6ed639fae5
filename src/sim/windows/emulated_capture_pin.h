#pragma once

#include <dshow.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device/video_source.h"
#include "sim/remote_video.h"
#include "sim/windows/video_opener.h"

namespace burnbox::sim::windows_emulation {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The capture output pin of an emulated filter: the bench camera's formats as
// its media types (IAMStreamConfig), the capture category (IKsPropertySet),
// and, while the graph runs, the camera's frames delivered to the connected
// pin's IMemInputPin from a thread of its own. A stream that ends by itself
// (the camera left or restarted) is reported to the graph as a lost device.
// Its references are its filter's, which owns it.
class EmulatedCapturePin final : public IPin, public IAMStreamConfig, public IKsPropertySet {
 public:
  EmulatedCapturePin(IBaseFilter& owner, VideoOpener open_video);
  ~EmulatedCapturePin();
  EmulatedCapturePin(const EmulatedCapturePin&) = delete;
  EmulatedCapturePin& operator=(const EmulatedCapturePin&) = delete;

  // The filter's state change: streaming begins when the graph runs and ends
  // when it stops.
  HRESULT change_state(FILTER_STATE state);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }

  // IPin
  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IAMStreamConfig
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
  STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // IKsPropertySet
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instance_size, LPVOID data, DWORD data_size,
                   DWORD* returned) override;
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

 private:
  // The camera's stream and formats, fetched once; false when the bench has
  // no stream for it.
  bool video_ready();
  std::vector<device::VideoFormat> offered_formats();
  bool offers(const device::VideoFormat& format);
  HRESULT try_connection(IPin* receiver, const device::VideoFormat& format);
  HRESULT decide_allocator(IMemInputPin& input, const device::VideoFormat& format);
  void release_connection();
  HRESULT prepare_stream();
  HRESULT start_delivery();
  void stop_streaming();
  void stream(device::VideoFormat format);
  bool deliver(const device::VideoFrame& frame);
  // An event to the filter graph's owner.
  void report(long code, LONG_PTR first, LONG_PTR second = 0);

  IBaseFilter& owner_;
  VideoOpener open_video_;

  std::mutex mutex_;  // the connection and the formats
  std::unique_ptr<RemoteVideo> video_;
  std::vector<device::VideoFormat> formats_;
  std::optional<device::VideoFormat> chosen_;  // by SetFormat
  IPin* connected_ = nullptr;
  IMemInputPin* input_ = nullptr;
  IMemAllocator* allocator_ = nullptr;
  std::optional<device::VideoFormat> connection_format_;

  FILTER_STATE state_ = State_Stopped;
  bool prepared_ = false;  // the camera streams and the allocator is committed
  std::atomic<bool> streaming_{false};
  std::thread streamer_;
};

#pragma GCC diagnostic pop

}  // namespace burnbox::sim::windows_emulation
