#include "device/windows/capture_graph.h"

#include <algorithm>

#include "device/windows/sample_grabber.h"
#include "device/windows/video_media_type.h"

namespace burnbox::device::windows_backend {
namespace {

using Microsoft::WRL::ComPtr;

bool carried(const VideoFormat& format) { return format.fourcc == kFourccYuy2 || format.fourcc == kFourccMjpg; }

template <typename Interface>
HRESULT create(REFCLSID clsid, REFIID iid, ComPtr<Interface>& out) {
  return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(out.GetAddressOf()));
}

// Not every interface of these headers declares its id for ComPtr::As.
template <typename Interface>
HRESULT query(IUnknown* object, REFIID iid, ComPtr<Interface>& out) {
  return object->QueryInterface(iid, reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
}

// The media types of the stream configuration's capabilities, one at a time.
template <typename Visit>
void for_each_capability(IAMStreamConfig& config, Visit visit) {
  int count = 0;
  int size = 0;
  if (FAILED(config.GetNumberOfCapabilities(&count, &size)) ||
      size < static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    return;
  }
  std::vector<BYTE> caps(static_cast<size_t>(size));
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    if (config.GetStreamCaps(i, &type, caps.data()) != S_OK || type == nullptr) continue;
    const bool more = visit(*type);
    delete_media_type(type);
    if (!more) return;
  }
}

}  // namespace

std::unique_ptr<CaptureGraph> CaptureGraph::build(ComPtr<IBaseFilter> capture, const std::wstring& name,
                                                  HRESULT& result) {
  std::unique_ptr<CaptureGraph> graph(new CaptureGraph());
  graph->capture_ = std::move(capture);
  result = create(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2, graph->builder_);
  if (SUCCEEDED(result)) result = create(CLSID_FilterGraph, IID_IGraphBuilder, graph->graph_);
  if (SUCCEEDED(result)) result = graph->builder_->SetFiltergraph(graph->graph_.Get());
  if (SUCCEEDED(result)) result = graph->graph_->AddFilter(graph->capture_.Get(), name.c_str());
  if (SUCCEEDED(result)) {
    result =
        graph->builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, graph->capture_.Get(),
                                       IID_IAMStreamConfig, reinterpret_cast<void**>(graph->config_.GetAddressOf()));
  }
  if (SUCCEEDED(result)) result = query(graph->graph_.Get(), IID_IMediaControl, graph->control_);
  if (SUCCEEDED(result)) result = query(graph->graph_.Get(), IID_IMediaEvent, graph->events_);
  if (FAILED(result)) return nullptr;
  return graph;
}

CaptureGraph::~CaptureGraph() {
  if (control_) (void)stop();
  if (graph_ && capture_) graph_->RemoveFilter(capture_.Get());
}

std::vector<VideoFormat> CaptureGraph::formats() {
  std::vector<VideoFormat> out;
  for_each_capability(*config_.Get(), [&](const AM_MEDIA_TYPE& type) {
    std::optional<VideoFormat> format = video_format_of(type);
    if (format && carried(*format) && std::find(out.begin(), out.end(), *format) == out.end()) {
      out.push_back(*format);
    }
    return true;
  });
  return out;
}

VideoFormat CaptureGraph::current_format() {
  AM_MEDIA_TYPE* type = nullptr;
  if (FAILED(config_->GetFormat(&type)) || type == nullptr) return {};
  VideoFormat format = video_format_of(*type).value_or(VideoFormat{});
  delete_media_type(type);
  return format;
}

HRESULT CaptureGraph::set_format(const VideoFormat& format) {
  HRESULT result = VFW_E_INVALIDMEDIATYPE;
  for_each_capability(*config_.Get(), [&](const AM_MEDIA_TYPE& type) {
    if (video_format_of(type) != format) return true;
    result = config_->SetFormat(const_cast<AM_MEDIA_TYPE*>(&type));
    return FAILED(result);
  });
  return result;
}

HRESULT CaptureGraph::render(const VideoFormat& format, ISampleGrabberCB* callback) {
  remove_renderers();
  ComPtr<ISampleGrabber> grab;
  HRESULT result = create(kClsidSampleGrabber, IID_IBaseFilter, grabber_);
  if (SUCCEEDED(result)) result = query(grabber_.Get(), IID_ISampleGrabber, grab);
  AM_MEDIA_TYPE wanted{};
  wanted.majortype = MEDIATYPE_Video;
  wanted.subtype = subtype_of(format.fourcc);
  wanted.formattype = FORMAT_VideoInfo;
  if (SUCCEEDED(result)) result = grab->SetMediaType(&wanted);
  if (SUCCEEDED(result)) result = grab->SetBufferSamples(FALSE);
  if (SUCCEEDED(result)) result = grab->SetOneShot(FALSE);
  if (SUCCEEDED(result)) result = grab->SetCallback(callback, kGrabberBufferCallback);
  if (SUCCEEDED(result)) result = graph_->AddFilter(grabber_.Get(), L"Preview Grabber");
  if (SUCCEEDED(result)) result = create(kClsidNullRenderer, IID_IBaseFilter, renderer_);
  if (SUCCEEDED(result)) result = graph_->AddFilter(renderer_.Get(), L"Preview Renderer");
  if (SUCCEEDED(result)) {
    result = builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture_.Get(), grabber_.Get(),
                                    renderer_.Get());
  }
  if (FAILED(result)) remove_renderers();
  return result;
}

std::optional<VideoFormat> CaptureGraph::rendered_format() {
  ComPtr<ISampleGrabber> grab;
  if (!grabber_ || FAILED(query(grabber_.Get(), IID_ISampleGrabber, grab))) return std::nullopt;
  AM_MEDIA_TYPE type{};
  if (FAILED(grab->GetConnectedMediaType(&type))) return std::nullopt;
  std::optional<VideoFormat> format = video_format_of(type);
  clear_media_type(type);
  return format;
}

HRESULT CaptureGraph::run() { return control_->Run(); }

HRESULT CaptureGraph::stop() {
  HRESULT result = control_->Stop();
  remove_renderers();
  return result;
}

// Both ends of each connection are undone: not every graph's RemoveFilter
// disconnects the pin upstream, whose format then could not change.
void CaptureGraph::remove_filter(IBaseFilter& filter) {
  ComPtr<IEnumPins> pins;
  if (SUCCEEDED(filter.EnumPins(pins.GetAddressOf()))) {
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
      ComPtr<IPin> peer;
      if (FAILED(pin->ConnectedTo(peer.GetAddressOf())) || !peer) continue;
      graph_->Disconnect(peer.Get());
      graph_->Disconnect(pin.Get());
    }
  }
  graph_->RemoveFilter(&filter);
}

// Everything but the capture filter: the grabber, the renderer and what the
// builder put between (a tee, a converter).
void CaptureGraph::remove_renderers() {
  if (grabber_) {
    ComPtr<ISampleGrabber> grab;
    if (SUCCEEDED(query(grabber_.Get(), IID_ISampleGrabber, grab))) grab->SetCallback(nullptr, kGrabberBufferCallback);
  }
  std::vector<ComPtr<IBaseFilter>> added;
  ComPtr<IEnumFilters> filters;
  if (SUCCEEDED(graph_->EnumFilters(filters.GetAddressOf()))) {
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
      if (filter.Get() != capture_.Get()) added.push_back(filter);
    }
  }
  for (ComPtr<IBaseFilter>& filter : added) remove_filter(*filter.Get());
  grabber_.Reset();
  renderer_.Reset();
}

}  // namespace burnbox::device::windows_backend
