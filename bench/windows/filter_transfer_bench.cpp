// The cost of one extension-unit transfer through the Windows backend and an
// emulated filter: the system device enumerator finds the first camera, the
// camera layer binds its channel, then N register reads (two transfers each)
// and N 1024-byte flash block reads are timed. Run under wine with a bench:
//   scripts/windows-run.sh BENCH -- build-windows/bin/burnbox-filter-bench.exe [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/protocol.h"
#include "camera/channel_binding.h"
#include "camera/extension_unit_channel.h"
#include "camera/registers.h"
#include "device/windows/com_apartment.h"
#include "device/windows/video_input_category.h"

namespace {

using namespace burnbox;
using Clock = std::chrono::steady_clock;

template <typename Transfer>
double mean_ms(int count, int transfers_each, Transfer transfer) {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (transfer() != kOk) {
      std::fprintf(stderr, "a transfer failed\n");
      std::exit(1);
    }
  }
  std::chrono::duration<double, std::milli> spent = Clock::now() - start;
  return spent.count() / (count * transfers_each);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  device::windows_backend::ComApartment apartment;
  std::vector<device::windows_backend::VideoInputEntry> inputs;
  if (device::windows_backend::enumerate_video_inputs(inputs) != kOk) {
    std::fprintf(stderr, "no video input device\n");
    return 1;
  }
  auto filter = device::windows_backend::bind_capture_filter(inputs.front());
  camera::ExtensionUnitChannel channel;
  std::shared_ptr<device::XuTunnel> engine_tunnel;
  if (!filter || camera::bind_channel(channel, *filter, engine_tunnel) != camera::BindOutcome::kBound) {
    std::fprintf(stderr, "cannot bind %s\n", inputs.front().device_path.c_str());
    return 1;
  }
  uint8_t chip = 0;
  double register_ms = mean_ms(count, 2, [&] { return camera::read_register8(channel, 0x20FF, chip); });
  std::vector<uint8_t> block(1024);
  double block_ms = mean_ms(count, 1, [&] { return channel.get_Property(protocol::XU_FLASH_BLOCK, block); });
  std::printf("%s\n", inputs.front().device_path.c_str());
  std::printf("register read: %.3f ms per transfer (%d reads)\n", register_ms, count);
  std::printf("1024-byte block read: %.3f ms per transfer (%d reads)\n", block_ms, count);
  return 0;
}
