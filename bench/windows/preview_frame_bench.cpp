// Frames per second through the Windows backend's capture graph and an
// emulated filter: the system device enumerator finds the first camera, its
// preview streams each YUY2 format for SECONDS seconds, and the frames the
// sample grabber hands over are counted. Run under wine with a bench whose
// first camera runs its firmware, at time scale 0 (the bench then makes a
// frame every 2 ms, its fastest):
//   BURNBOX_TIME_SCALE=0 scripts/windows-run.sh BENCH -- build-windows/bin/burnbox-preview-bench.exe [SECONDS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "device/windows/com_apartment.h"
#include "device/windows/directshow_video_source.h"
#include "device/windows/video_input_category.h"

namespace {

using namespace burnbox;
using Clock = std::chrono::steady_clock;
namespace backend = device::windows_backend;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  backend::ComApartment apartment;
  std::vector<backend::VideoInputEntry> inputs;
  if (backend::enumerate_video_inputs(inputs) != kOk) {
    std::fprintf(stderr, "no video input device\n");
    return 1;
  }
  auto source = backend::DirectShowVideoSource::open(inputs.front());
  if (!source) {
    std::fprintf(stderr, "no capture graph for %s\n", inputs.front().device_path.c_str());
    return 1;
  }
  std::printf("%s\n", inputs.front().device_path.c_str());
  for (const device::VideoFormat& format : source->formats()) {
    if (format.fourcc != device::kFourccYuy2) continue;
    std::atomic<uint64_t> frames{0};
    if (source->set_format(format) != kOk ||
        source->start([&](const device::VideoFrame&) { frames.fetch_add(1); }) != kOk) {
      std::fprintf(stderr, "%ux%u does not stream\n", format.width, format.height);
      return 1;
    }
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const uint64_t counted = frames.load();
    const std::chrono::duration<double> spent = Clock::now() - start;
    if (source->stop() != kOk) {
      std::fprintf(stderr, "%ux%u: the stream failed\n", format.width, format.height);
      return 1;
    }
    std::printf("YUY2 %ux%u: %.1f frames per second (%llu frames in %.1f s)\n", format.width, format.height,
                static_cast<double>(counted) / spent.count(), static_cast<unsigned long long>(counted), spent.count());
  }
  return 0;
}
