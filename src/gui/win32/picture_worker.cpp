#include "gui/win32/picture_worker.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

namespace burnbox::gui::win32 {

PictureWorker::PictureWorker(std::function<void()> ready) : ready_(std::move(ready)) {
  thread_ = std::thread([this] { run(); });
}

PictureWorker::~PictureWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PictureWorker::convert(std::shared_ptr<Slot> slot, device::VideoFrame frame, int width, int height) {
  slot->busy = true;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(slot), std::move(frame), width, height});
  }
  wake_.notify_one();
}

void PictureWorker::run() {
  // The imaging component that decodes MJPG frames is a COM object.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    FramePicture picture = frame_picture(job.frame, job.width, job.height);
    {
      std::lock_guard lock(job.slot->mutex);
      if (!picture.pixels.empty()) job.slot->picture = std::move(picture);
    }
    job.slot->busy = false;
    ready_();
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace burnbox::gui::win32
