#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/video_source.h"
#include "device/windows/capture_graph.h"
#include "device/windows/com_apartment.h"
#include "device/windows/video_input_category.h"

namespace burnbox::device::windows_backend {

class FrameGrabberCallback;

// The preview stream of a video input device through its capture graph: the
// capture pin's formats, set with its stream configuration; frames in YUY2
// or MJPG as the grabber hands them over, on DirectShow's streaming thread.
// A device that is lost while it streams (unplugged, restarted) ends the
// stream: no frame comes after, and stop() reports the device "not
// functioning". Neither start() nor stop() may be called from the frame
// callback.
class DirectShowVideoSource final : public VideoSource {
 public:
  // Null when the entry does not bind or its graph cannot be built.
  static std::unique_ptr<DirectShowVideoSource> open(const VideoInputEntry& entry);
  ~DirectShowVideoSource() override;

  std::vector<VideoFormat> formats() override;
  VideoFormat current_format() override;
  [[nodiscard]] Status set_format(const VideoFormat& format) override;
  [[nodiscard]] Status start(FrameCallback on_frame) override;
  [[nodiscard]] Status stop() override;

  // True once the device was lost while it streamed, until the next start.
  bool lost() const { return ended_.load() != kOk; }

 private:
  explicit DirectShowVideoSource(std::unique_ptr<CaptureGraph> graph);
  void watch_events();
  bool handle_event(long code, LONG_PTR first, LONG_PTR second);
  [[nodiscard]] Status stop_locked();

  // The apartment the graph's objects were made in, for as long as they live.
  ApartmentHold apartment_;
  std::mutex mutex_;
  std::unique_ptr<CaptureGraph> graph_;
  FrameGrabberCallback* callback_ = nullptr;  // one reference, while it streams
  HANDLE stop_watching_ = nullptr;
  std::thread watcher_;
  bool streaming_ = false;
  // Set by the watcher when the device was lost: the status stop() reports.
  std::atomic<Status> ended_{kOk};
};

}  // namespace burnbox::device::windows_backend
