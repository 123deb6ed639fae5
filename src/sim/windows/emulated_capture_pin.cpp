#include "sim/windows/emulated_capture_pin.h"

#include <evcode.h>

#include <algorithm>
#include <cstring>

#include "base/trace.h"
#include "device/windows/com_apartment.h"
#include "device/windows/video_media_type.h"
#include "sim/windows/pin_enumerators.h"

namespace burnbox::sim::windows_emulation {
namespace {

namespace backend = device::windows_backend;

constexpr wchar_t kPinName[] = L"Capture";
// Frames in flight between the pin and the filter downstream.
constexpr long kBuffers = 3;

bool whole_type_given(const AM_MEDIA_TYPE& type) {
  return type.majortype != GUID_NULL && type.subtype != GUID_NULL && type.formattype != GUID_NULL;
}

}  // namespace

EmulatedCapturePin::EmulatedCapturePin(IBaseFilter& owner, VideoOpener open_video)
    : owner_(owner), open_video_(std::move(open_video)) {}

EmulatedCapturePin::~EmulatedCapturePin() {
  stop_streaming();
  release_connection();
}

STDMETHODIMP EmulatedCapturePin::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
  } else if (iid == IID_IAMStreamConfig) {
    *out = static_cast<IAMStreamConfig*>(this);
  } else if (iid == IID_IKsPropertySet) {
    *out = static_cast<IKsPropertySet*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

bool EmulatedCapturePin::video_ready() {
  if (!video_ && open_video_) video_ = open_video_();
  if (video_ && formats_.empty() && video_->formats(formats_) != kOk) formats_.clear();
  return video_ && !formats_.empty();
}

// The format chosen with SetFormat alone, else every format of the camera.
std::vector<device::VideoFormat> EmulatedCapturePin::offered_formats() {
  if (!video_ready()) return {};
  if (chosen_) return {*chosen_};
  return formats_;
}

bool EmulatedCapturePin::offers(const device::VideoFormat& format) {
  std::vector<device::VideoFormat> offered = offered_formats();
  return std::find(offered.begin(), offered.end(), format) != offered.end();
}

// IPin

STDMETHODIMP EmulatedCapturePin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type) {
  if (receiver == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (connected_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  if (type != nullptr && whole_type_given(*type)) {
    std::optional<device::VideoFormat> format = backend::video_format_of(*type);
    if (!format || !offers(*format)) return VFW_E_TYPE_NOT_ACCEPTED;
    return try_connection(receiver, *format);
  }
  for (const device::VideoFormat& format : offered_formats()) {
    if (type != nullptr && type->subtype != GUID_NULL && type->subtype != backend::subtype_of(format.fourcc)) {
      continue;
    }
    if (SUCCEEDED(try_connection(receiver, format))) return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT EmulatedCapturePin::try_connection(IPin* receiver, const device::VideoFormat& format) {
  AM_MEDIA_TYPE type;
  if (!backend::fill_media_type(format, type)) return E_OUTOFMEMORY;
  HRESULT result = receiver->ReceiveConnection(this, &type);
  backend::clear_media_type(type);
  if (FAILED(result)) return result;
  IMemInputPin* input = nullptr;
  result = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
  if (SUCCEEDED(result)) result = decide_allocator(*input, format);
  if (FAILED(result)) {
    if (input != nullptr) input->Release();
    receiver->Disconnect();
    return result;
  }
  connected_ = receiver;
  connected_->AddRef();
  input_ = input;
  connection_format_ = format;
  return S_OK;
}

// The allocator the input pin offers, else the system's, with room for a
// whole frame.
HRESULT EmulatedCapturePin::decide_allocator(IMemInputPin& input, const device::VideoFormat& format) {
  IMemAllocator* allocator = nullptr;
  if (FAILED(input.GetAllocator(&allocator))) {
    HRESULT made = ::CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      reinterpret_cast<void**>(&allocator));
    if (FAILED(made)) return made;
  }
  ALLOCATOR_PROPERTIES wanted{kBuffers, static_cast<long>(backend::frame_bytes(format)), 1, 0};
  ALLOCATOR_PROPERTIES given{};
  HRESULT result = allocator->SetProperties(&wanted, &given);
  if (SUCCEEDED(result) && given.cbBuffer < wanted.cbBuffer) result = VFW_E_SIZENOTSET;
  if (SUCCEEDED(result)) result = input.NotifyAllocator(allocator, FALSE);
  if (FAILED(result)) {
    allocator->Release();
    return result;
  }
  allocator_ = allocator;
  return S_OK;
}

void EmulatedCapturePin::release_connection() {
  if (allocator_ != nullptr) allocator_->Release();
  if (input_ != nullptr) input_->Release();
  if (connected_ != nullptr) connected_->Release();
  allocator_ = nullptr;
  input_ = nullptr;
  connected_ = nullptr;
  connection_format_.reset();
}

STDMETHODIMP EmulatedCapturePin::Disconnect() {
  std::lock_guard lock(mutex_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  if (connected_ == nullptr) return S_FALSE;
  release_connection();
  return S_OK;
}

STDMETHODIMP EmulatedCapturePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *pin = connected_;
  if (connected_ == nullptr) return VFW_E_NOT_CONNECTED;
  connected_->AddRef();
  return S_OK;
}

STDMETHODIMP EmulatedCapturePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *type = AM_MEDIA_TYPE{};
  if (!connection_format_) return VFW_E_NOT_CONNECTED;
  return backend::fill_media_type(*connection_format_, *type) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP EmulatedCapturePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  *info = PIN_INFO{};
  info->pFilter = &owner_;
  owner_.AddRef();
  info->dir = PINDIR_OUTPUT;
  std::copy(std::begin(kPinName), std::end(kPinName), info->achName);
  return S_OK;
}

STDMETHODIMP EmulatedCapturePin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = PINDIR_OUTPUT;
  return S_OK;
}

STDMETHODIMP EmulatedCapturePin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  *id = static_cast<LPWSTR>(::CoTaskMemAlloc(sizeof kPinName));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*id, kPinName, sizeof kPinName);
  return S_OK;
}

STDMETHODIMP EmulatedCapturePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  std::optional<device::VideoFormat> format = backend::video_format_of(*type);
  return format && offers(*format) ? S_OK : S_FALSE;
}

STDMETHODIMP EmulatedCapturePin::EnumMediaTypes(IEnumMediaTypes** out) {
  if (out == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *out = make_media_type_enumerator(offered_formats());
  return S_OK;
}

// IAMStreamConfig

STDMETHODIMP EmulatedCapturePin::SetFormat(AM_MEDIA_TYPE* type) {
  std::lock_guard lock(mutex_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  if (type == nullptr) {
    chosen_.reset();
    return S_OK;
  }
  std::optional<device::VideoFormat> format = backend::video_format_of(*type);
  if (!format || !video_ready() || std::find(formats_.begin(), formats_.end(), *format) == formats_.end()) {
    return VFW_E_INVALIDMEDIATYPE;
  }
  // A connection in another format would have to be made again.
  if (connection_format_ && *connection_format_ != *format) return VFW_E_WRONG_STATE;
  chosen_ = format;
  return S_OK;
}

STDMETHODIMP EmulatedCapturePin::GetFormat(AM_MEDIA_TYPE** type) {
  if (type == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *type = nullptr;
  std::optional<device::VideoFormat> format = connection_format_ ? connection_format_ : chosen_;
  if (!format && video_ready()) format = formats_.front();
  if (!format) return VFW_E_NOT_CONNECTED;
  *type = backend::new_media_type(*format);
  return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP EmulatedCapturePin::GetNumberOfCapabilities(int* count, int* size) {
  if (count == nullptr || size == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *count = video_ready() ? static_cast<int>(formats_.size()) : 0;
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

STDMETHODIMP EmulatedCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (type == nullptr || caps == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *type = nullptr;
  if (!video_ready() || index < 0 || static_cast<size_t>(index) >= formats_.size()) return S_FALSE;
  const device::VideoFormat& format = formats_[static_cast<size_t>(index)];
  *type = backend::new_media_type(format);
  if (*type == nullptr) return E_OUTOFMEMORY;
  // One fixed size per format.
  VIDEO_STREAM_CONFIG_CAPS c{};
  c.guid = FORMAT_VideoInfo;
  c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize =
      SIZE{static_cast<LONG>(format.width), static_cast<LONG>(format.height)};
  c.CropGranularityX = c.CropGranularityY = c.OutputGranularityX = c.OutputGranularityY = 1;
  c.MinFrameInterval = c.MaxFrameInterval = reinterpret_cast<VIDEOINFOHEADER*>((*type)->pbFormat)->AvgTimePerFrame;
  const LONG bits_per_frame = static_cast<LONG>(backend::frame_bytes(format) * 8);
  c.MinBitsPerSecond = c.MaxBitsPerSecond = bits_per_frame * 30;
  std::memcpy(caps, &c, sizeof c);
  return S_OK;
}

// IKsPropertySet: the pin's category, by which the graph builder finds it.

STDMETHODIMP EmulatedCapturePin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD data_size,
                                     DWORD* returned) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (returned != nullptr) *returned = sizeof(GUID);
  if (data == nullptr) return returned != nullptr ? S_OK : E_POINTER;
  if (data_size < sizeof(GUID)) return E_UNEXPECTED;
  *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
  return S_OK;
}

STDMETHODIMP EmulatedCapturePin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (support != nullptr) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

// Streaming

HRESULT EmulatedCapturePin::change_state(FILTER_STATE state) {
  std::unique_lock lock(mutex_);
  if (state == state_) return S_OK;
  HRESULT result = S_OK;
  // The camera starts streaming when the graph leaves Stopped (so that a
  // camera that is gone fails the graph's start), its frames go out once it
  // runs.
  if (state_ == State_Stopped && connected_ != nullptr) {
    result = prepare_stream();
    // A graph may start its filters after its Run returned (wine's does):
    // the failure reaches the graph's owner as an event too.
    if (FAILED(result)) report(EC_ERRORABORT, result);
  }
  if (SUCCEEDED(result) && state == State_Running && connected_ != nullptr) result = start_delivery();
  if (state == State_Stopped) {
    lock.unlock();
    stop_streaming();
    lock.lock();
  }
  if (SUCCEEDED(result)) state_ = state;
  return result;
}

HRESULT EmulatedCapturePin::prepare_stream() {
  if (!video_ready()) return static_cast<HRESULT>(kStatusDeviceNotFunctioning);
  if (Status status = video_->start(*connection_format_); status != kOk) return static_cast<HRESULT>(status);
  if (HRESULT committed = allocator_->Commit(); FAILED(committed)) {
    (void)video_->stop();
    return committed;
  }
  prepared_ = true;
  return S_OK;
}

HRESULT EmulatedCapturePin::start_delivery() {
  if (streamer_.joinable() || !prepared_) return S_OK;
  streaming_ = true;
  streamer_ = std::thread([this, format = *connection_format_] { stream(format); });
  return S_OK;
}

void EmulatedCapturePin::stop_streaming() {
  streaming_ = false;
  // Ends a wait for a free buffer.
  if (allocator_ != nullptr && prepared_) allocator_->Decommit();
  if (streamer_.joinable()) streamer_.join();
  if (prepared_ && video_) (void)video_->stop();
  prepared_ = false;
}

void EmulatedCapturePin::stream(device::VideoFormat format) {
  backend::ComApartment apartment;
  uint64_t wanted = 0;
  while (streaming_) {
    device::VideoFrame frame;
    Status status = video_->next_frame(wanted, frame);
    if (status == kStatusNotReady) continue;
    if (status != kOk) {
      if (streaming_) {
        trace("emulated capture pin: the camera's stream ended\n");
        // As a capture driver reports a camera that left: the filter, and
        // 0 (removed).
        report(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(&owner_)), 0);
      }
      return;
    }
    wanted = frame.sequence + 1;
    if (frame.format != format) continue;
    if (!deliver(frame)) return;
  }
}

// False when the filter downstream takes no more frames (it stopped, or
// failed).
bool EmulatedCapturePin::deliver(const device::VideoFrame& frame) {
  IMediaSample* sample = nullptr;
  if (FAILED(allocator_->GetBuffer(&sample, nullptr, nullptr, 0))) return false;
  BYTE* buffer = nullptr;
  HRESULT result = sample->GetPointer(&buffer);
  if (SUCCEEDED(result)) {
    const long room = sample->GetSize();
    const long length = std::min<long>(room, static_cast<long>(frame.data.size()));
    std::memcpy(buffer, frame.data.data(), static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    sample->SetSyncPoint(TRUE);
    // No time stamps: a live source's frames are shown as they come.
    sample->SetTime(nullptr, nullptr);
    result = input_->Receive(sample);
  }
  sample->Release();
  return result == S_OK;
}

void EmulatedCapturePin::report(long code, LONG_PTR first, LONG_PTR second) {
  FILTER_INFO info{};
  if (FAILED(owner_.QueryFilterInfo(&info)) || info.pGraph == nullptr) return;
  IMediaEventSink* sink = nullptr;
  if (SUCCEEDED(info.pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
    sink->Notify(code, first, second);
    sink->Release();
  }
  info.pGraph->Release();
}

}  // namespace burnbox::sim::windows_emulation
