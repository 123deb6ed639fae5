#include "dl_bench.h"

#include <chrono>
#include <thread>

#include "base/discard.h"
#include "camera/count_cameras.h"
#include "sim/bench_port.h"
#include "support/bench_verb.h"

namespace burnbox::flash::testing {

DownloadBench::~DownloadBench() { close_bench(); }

int DownloadBench::sim(std::vector<std::string> args, std::string* output) {
  return burnbox::testing::run_bench_verb(env.bench(), std::move(args), output);
}

void DownloadBench::plug(uint32_t port, std::vector<std::string> args, const std::vector<uint8_t>& image) {
  std::string output;
  // Only the first plug runs "new". made_ is set after the ASSERT, so a bench that could not be
  // made is tried again by the next plug.
  if (!made_) {
    ASSERT_EQ(sim({"new", "--ports", "16"}, &output), 0) << output;
    made_ = true;
  }
  std::vector<std::string> full{"plug", "--port", std::to_string(port)};
  full.insert(full.end(), args.begin(), args.end());
  if (!image.empty()) {
    // The name depends on the port alone, so plugging port 1 again writes image-1.bin anew.
    std::filesystem::path file = env.root() / ("image-" + std::to_string(port) + ".bin");
    env.write_file(file.filename(), std::string(image.begin(), image.end()));
    full.insert(full.end(), {"--image", file.string()});
  }
  ASSERT_EQ(sim(full, &output), 0) << output;
}

void DownloadBench::fault(uint32_t port, std::vector<std::string> args) {
  std::vector<std::string> full{"fault", "--port", std::to_string(port)};
  full.insert(full.end(), args.begin(), args.end());
  std::string output;
  ASSERT_EQ(sim(full, &output), 0) << output;
  // Before open_bench the cast of a null pointer gives null, and the reload is skipped.
  if (auto* bench = dynamic_cast<sim::BenchPort*>(port_.get())) bench->reload();
}

void DownloadBench::open_bench() {
  std::string error;
  port_ = sim::open_bench(env.bench(), error);
  ASSERT_NE(port_, nullptr) << error;
  list_ = std::make_unique<camera::CameraList>(*port_);
}

void DownloadBench::close_bench() {
  // The list was built on *port_, so it goes first. Resetting an empty pointer does nothing, so
  // the destructor may follow an explicit close.
  list_.reset();
  port_.reset();
}

std::unique_ptr<camera::Camera> DownloadBench::open_camera(uint32_t port, char family) {
  uint32_t count = 0;
  discard(camera::count_cameras(*list_, count), "the cameras the tests open are checked where they open");
  std::vector<camera::CameraListEntry> entries = list_->entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].identity.port != port) continue;
    auto cam = std::make_unique<camera::Camera>(*list_);
    if (cam->open(*camera::family_from_letter(family), static_cast<int>(i)) != kOk) return nullptr;
    return cam;
  }
  return nullptr;
}

std::vector<uint8_t> DownloadBench::flash(uint32_t port) {
  std::filesystem::path out = env.root() / ("flash-" + std::to_string(port) + ".bin");
  std::string output;
  // EXPECT, because ASSERT does not compile in a function that returns a value.
  EXPECT_EQ(sim({"read", "--port", std::to_string(port), "--out", out.string()}, &output), 0) << output;
  std::string bytes = burnbox::testing::TestEnv::read_file(out);
  return {bytes.begin(), bytes.end()};
}

std::optional<camera::CameraListEntry> DownloadBench::wait_for(
    uint32_t port, const std::function<bool(const camera::CameraListEntry&)>& wanted) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    uint32_t count = 0;
    discard(camera::count_cameras(*list_, count), "the cameras the tests open are checked where they open");
    for (const camera::CameraListEntry& entry : list_->entries()) {
      if (entry.identity.port == port && wanted(entry)) return entry;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

std::optional<camera::CameraListEntry> DownloadBench::wait_for_ids(uint32_t port, uint16_t vid, uint16_t pid) {
  return wait_for(port,
                  [&](const camera::CameraListEntry& e) { return e.identity.vid == vid && e.identity.pid == pid; });
}

std::vector<std::string> DownloadBench::strings(uint32_t port) {
  std::unique_ptr<camera::Camera> cam = open_camera(port);
  if (!cam) return {};
  std::string manufacturer, product, serial;
  discard(cam->read_current_strings(&manufacturer, &product, &serial),
          "strings that were not read stay empty, which the tests' checks show");
  return {manufacturer, product, serial};
}

std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> data(length);
  // With seed 1, bytes 0 and 1 are 1 and 8, and byte 1024 is 2: i * 7 repeats every 256 bytes, and
  // i / 1024 shifts each KiB by one. Blocks 256 KiB apart are equal again.
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(seed + i * 7 + i / 1024);
  return data;
}

}  // namespace burnbox::flash::testing
