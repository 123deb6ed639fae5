#pragma once

#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/video_source.h"

namespace burnbox::device::windows_backend {

// One camera's capture graph: its capture filter in a filter graph, with the
// capture graph builder and the capture pin's stream configuration; when
// rendered, the capture pin feeds a sample grabber and a null renderer after
// it. Its methods are called from threads in the multithreaded apartment.
class CaptureGraph {
 public:
  // The graph with the capture filter added under `name`; null with the
  // failed call's HRESULT in `result` when it cannot be made (no capture
  // pin, a filter that left).
  static std::unique_ptr<CaptureGraph> build(Microsoft::WRL::ComPtr<IBaseFilter> capture, const std::wstring& name,
                                             HRESULT& result);
  ~CaptureGraph();
  CaptureGraph(const CaptureGraph&) = delete;
  CaptureGraph& operator=(const CaptureGraph&) = delete;

  // The capture pin's formats that the preview carries (YUY2, MJPG), each once.
  std::vector<VideoFormat> formats();
  // The capture pin's format now; all zero when it cannot be read.
  VideoFormat current_format();
  // Applies one of the capture pin's own media types of this format.
  HRESULT set_format(const VideoFormat& format);

  // Connects capture pin, grabber (taking only `format`, its frames to
  // `callback`) and null renderer.
  HRESULT render(const VideoFormat& format, ISampleGrabberCB* callback);
  // The format the grabber was connected with once rendered: what its frames
  // are; nullopt when it cannot be read.
  std::optional<VideoFormat> rendered_format();
  HRESULT run();
  // Stops the graph and takes the grabber and the renderer out again, so
  // that a later render starts afresh.
  HRESULT stop();

  // The graph's event notifications (a lost device, an aborted stream).
  IMediaEvent* events() const { return events_.Get(); }

 private:
  CaptureGraph() = default;
  void remove_renderers();
  void remove_filter(IBaseFilter& filter);

  Microsoft::WRL::ComPtr<IBaseFilter> capture_;
  Microsoft::WRL::ComPtr<IGraphBuilder> graph_;
  Microsoft::WRL::ComPtr<ICaptureGraphBuilder2> builder_;
  Microsoft::WRL::ComPtr<IAMStreamConfig> config_;
  Microsoft::WRL::ComPtr<IMediaControl> control_;
  Microsoft::WRL::ComPtr<IMediaEvent> events_;
  Microsoft::WRL::ComPtr<IBaseFilter> grabber_;
  Microsoft::WRL::ComPtr<IBaseFilter> renderer_;
};

}  // namespace burnbox::device::windows_backend
