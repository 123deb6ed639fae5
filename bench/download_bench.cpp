// Burns on the virtual bench, one benchmark per chip family and image size,
// and reports per burn, besides the wall time:
//   device_ms    device time the camera spent (transfers, erase, program,
//                reads), from the camera's transfer log;
//   flash_ms     the part of it that the flash itself needs: erase plus
//                program of the sectors the image covers, from the simulated
//                part's figures;
//   sleep_ms     the protocol's own specified waits;
//   transfers    extension-unit transfers;
//   tool_cpu_ms  CPU time of the burning thread outside the camera's link
//                (the tool's own work).
// The wall time of a burn at time scale s is about s × (device_ms +
// sleep_ms) + tool_cpu_ms. The Parallel benchmarks burn one and eight
// cameras at once. BURNBOX_TIME_SCALE (default 1 here: real time) shortens
// every wait.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/burnbox-sim/sim_cli.h"
#include "base/byte_order.h"
#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "bench_images.h"
#include "camera/camera.h"
#include "camera/count_cameras.h"
#include "download/download_firmware.h"
#include "download/parallel_flash.h"
#include "download/register_helpers.h"
#include "families/dfu_stream/download_dfu.h"
#include "families/loader_image/download_loader_stream.h"
#include "families/parallel_flash/download_staged_parallel_flash.h"
#include "flash/flash_camera.h"
#include "sim/bench_port.h"
#include "sim/device_time.h"

namespace burnbox::bench {
namespace {

namespace fs = std::filesystem;

// Reads the CPU clock of the calling thread alone, so a difference means something only when both
// readings come from the same thread. Sleeping adds next to nothing to it. One second and
// 500,000,000 ns read as 1000 + 500 = 1500 ms.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Measures the CPU time the burning thread spends inside the camera's link,
// which is the simulated camera's, not the tool's.
class CpuMeter final : public flash::XuLink {
 public:
  // Keeps references, so the link and the sum must outlive each call made through the meter.
  CpuMeter(flash::XuLink& inner, double& inside) : inner_(inner), inside_(inside) {}
  Status get_property(uint8_t s, uint32_t n, uint8_t* b) override {
    return timed([&] { return inner_.get_property(s, n, b); });
  }
  Status get_property_size(uint8_t s, uint32_t& n) override {
    return timed([&] { return inner_.get_property_size(s, n); });
  }
  Status put_property(uint8_t s, uint32_t n, const uint8_t* b) override {
    return timed([&] { return inner_.put_property(s, n, b); });
  }
  Status read_register(uint16_t a, uint8_t& v) override {
    return timed([&] { return inner_.read_register(a, v); });
  }
  Status write_register(uint16_t a, uint8_t v) override {
    return timed([&] { return inner_.write_register(a, v); });
  }
  // The two plain getters go through unmeasured, so what little CPU they take counts as the
  // tool's.
  camera::FamilyCode family() const override { return inner_.family(); }
  uint8_t cs_hold_value() const override { return inner_.cs_hold_value(); }

 private:
  // Adds to the sum instead of setting it, so one double gathers the whole burn. Both clock
  // readings must happen on the thread that makes the call.
  template <typename F>
  Status timed(F f) {
    const double start = thread_cpu_ms();
    Status s = f();
    inside_ += thread_cpu_ms() - start;
    return s;
  }
  flash::XuLink& inner_;
  double& inside_;
};

// A bench folder of its own, removed afterwards.
class Bench {
 public:
  // The random suffix keeps benches from sharing a folder. Eight ports are as many as the largest
  // Parallel benchmark plugs.
  Bench() {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("burnbox-bench-" + std::to_string(random()));
    fs::create_directories(dir_);
    sim({"new", "--ports", "8"});
  }
  ~Bench() {
    // The list was built on the port, so it goes first, and the folder goes once nothing here uses
    // it. The error code form of remove_all reports a failed removal without throwing out of the
    // destructor.
    list_.reset();
    port_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void sim(std::vector<std::string> args) {
    std::ostringstream out, err;
    // Puts the folder right after the subcommand: {"new", "--ports", "8"} becomes {"new", DIR,
    // "--ports", "8"}. The list must therefore hold at least the subcommand.
    args.insert(args.begin() + 1, dir_.string());
    if (app::run_sim_cli(args, out, err) != 0) throw std::runtime_error(err.str());
  }
  fs::path trace(uint32_t port) const { return dir_ / ("trace-" + std::to_string(port) + ".log"); }
  void plug(uint32_t port, std::vector<std::string> args, bool traced) {
    std::vector<std::string> full{"plug", "--port", std::to_string(port)};
    full.insert(full.end(), args.begin(), args.end());
    if (traced) full.insert(full.end(), {"--trace", trace(port).string()});
    sim(full);
  }
  // Must come before camera_on, which reads the list made here.
  void open() {
    std::string error;
    port_ = sim::open_bench(dir_, error);
    if (!port_) throw std::runtime_error(error);
    list_ = std::make_unique<camera::CameraList>(*port_);
    uint32_t count = 0;
    // The cameras the benchmarks open are checked where they open.
    (void)camera::count_cameras(*list_, count);
  }
  std::unique_ptr<camera::Camera> camera_on(uint32_t port) {
    // Cameras are looked up by port but opened by their place in the list, and the two differ: a
    // lone camera on port 3 has index 0. An entry that does not open is passed over, and the throw
    // comes when none is left.
    std::vector<camera::CameraListEntry> entries = list_->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].identity.port != port) continue;
      auto cam = std::make_unique<camera::Camera>(*list_);
      if (cam->open(camera::FamilyCode::kAny, static_cast<int>(i)) == kOk) return cam;
    }
    throw std::runtime_error("camera on port " + std::to_string(port) + " does not open");
  }

 private:
  fs::path dir_;
  std::unique_ptr<device::DevicePort> port_;
  std::unique_ptr<camera::CameraList> list_;
};

// Transfers and device time in a camera's transfer log.
struct LogTotals {
  uint64_t transfers = 0;
  double device_ms = 0;
};

// Each line counts as one transfer, with or without a time. A file that cannot be read gives
// zeros.
LogTotals read_log(const fs::path& file) {
  LogTotals totals;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    ++totals.transfers;
    // Takes the last " time=" of the line and skips its six characters; strtod stops at the end of
    // the number. The division by 1000 turns a logged 2500 into 2.5 ms.
    const size_t at = line.rfind(" time=");
    if (at != std::string::npos) totals.device_ms += std::strtod(line.c_str() + at + 6, nullptr) / 1000.0;
  }
  return totals;
}

// Selects the download routine that burn calls.
enum class Path { Service, Dfu, ParallelM, StreamL };

// The type goes into the download job while the plug arguments set up the simulated camera, so
// both must name the same flash type. The image is a function because one variant may run at two
// sizes.
struct Variant {
  const char* name;
  std::vector<std::string> plug;
  flash::FlashType type;
  Path path;
  std::vector<uint8_t> (*image)(size_t size);
};

// These wrappers fix the product id and layout, leaving the size as the one argument that
// Variant::image passes.
std::vector<uint8_t> plain_image(size_t size) { return header_image(size, 0x7C01); }
std::vector<uint8_t> gecko_image(size_t size) { return config_image(size, 0x7C02, false); }
std::vector<uint8_t> stage_image(size_t size) { return config_image(size, 0x7C03, true); }
std::vector<uint8_t> loader_image(size_t size) { return boot_block_image(size, 0x7C04); }

// What the flash itself needs: erase and program of the covered sectors (or
// the parallel part's chip erase and byte programs).
double flash_need_ms(const Variant& v, size_t length) {
  const sim::DeviceTimes& t = sim::device_times();
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  // The erase is charged once for the whole chip whatever the length, and each byte is then
  // programmed singly.
  if (v.path == Path::ParallelM || v.path == Path::StreamL) {
    return ms(t.parallel_chip_erase) + ms(t.parallel_byte_program) * static_cast<double>(length);
  }
  // Rounds up to whole 4096-byte sectors: 65536 bytes give 16, 4097 bytes give 2.
  const double sectors = static_cast<double>((length + 4095) / 4096);
  // Both choices fill one sector: 128 pages of 32 bytes or 16 pages of 256. A 64 KiB image on a
  // type 145 part thus needs 16 × 16 = 256 page programs.
  const double pages_per_sector = v.type == 166 ? 128 : 16;
  const double page = v.type == 166 ? ms(t.small_page_program) : ms(t.page_program);
  return sectors * (ms(t.sector_erase) + pages_per_sector * page);
}

Status burn(const Variant& v, flash::FlashCamera& fc, std::vector<uint8_t>& image) {
  flash::DownloadJob job{.image = image, .flash_type = v.type};
  switch (v.path) {
    case Path::Service:
      return download::download_firmware(fc, job).status();
    case Path::Dfu:
      return families::dfu_stream::download_dfu_puma(fc, job).status();
    case Path::ParallelM:
      // The parallel flash is prepared before the burn, and a failure here ends the burn before
      // anything is streamed.
      if (download::prepare_parallel_flash(fc) != kOk) return kFail;
      discard(download::prepare_burn(fc), "the preparation always succeeds");
      return families::loader_image::download_loader_stream(fc, job, 30).status();
    case Path::StreamL:
      return families::parallel_flash::download_staged_parallel_flash(fc, job, 'P', 'R').status();
  }
  // Reached only with a value outside the enumeration, since each case above returns.
  return kFail;
}

// Each iteration gets a fresh bench and camera, so no burn finds the flash as an earlier one left
// it.
void BurnOne(benchmark::State& state, Variant v, size_t size) {
  for (auto _ : state) {
    state.PauseTiming();
    Bench bench;
    bench.plug(1, v.plug, true);
    bench.open();
    auto cam = bench.camera_on(1);
    flash::FlashCamera fc(*cam);
    double inside = 0;
    // The filter wraps the camera's link in a meter that adds to `inside`, which is later taken
    // off the thread's CPU time.
    fc.set_link_filter([&](flash::XuLink& inner) { return std::make_unique<CpuMeter>(inner, inside); });
    std::vector<uint8_t> image = v.image(size);
    // The log may already hold transfers from opening the camera, so the totals up to here are
    // subtracted afterwards.
    const LogTotals before = read_log(bench.trace(1));
    const uint64_t slept = clock::thread_protocol_sleep_ms();
    // Read last, so that making the image and parsing the log are not charged to the tool.
    const double cpu = thread_cpu_ms();
    state.ResumeTiming();

    const Status result = burn(v, fc, image);

    state.PauseTiming();
    // Read before the log is parsed again, for the same reason. With 50 ms of thread CPU and 42 ms
    // inside the link, the tool's share is 8 ms.
    const double tool_cpu = thread_cpu_ms() - cpu - inside;
    const LogTotals after = read_log(bench.trace(1));
    // Marks the run as failed but does not leave the loop body, so the counters below are still
    // set.
    if (result != kOk) state.SkipWithError("the burn failed");
    state.counters["device_ms"] = after.device_ms - before.device_ms;
    state.counters["flash_ms"] = flash_need_ms(v, size);
    state.counters["sleep_ms"] = static_cast<double>(clock::thread_protocol_sleep_ms() - slept);
    state.counters["transfers"] = static_cast<double>(after.transfers - before.transfers);
    state.counters["tool_cpu_ms"] = tool_cpu;
    state.ResumeTiming();
  }
}

void BurnParallel(benchmark::State& state, int cameras) {
  for (auto _ : state) {
    state.PauseTiming();
    Bench bench;
    // Ports count from 1 and the bench has eight, which bounds `cameras`. No transfer log is asked
    // for, as these benchmarks report no device figures.
    for (int i = 1; i <= cameras; ++i) bench.plug(i, {"--family", "k", "--flash-type", "145"}, false);
    bench.open();
    std::vector<std::unique_ptr<camera::Camera>> cams;
    std::vector<std::vector<uint8_t>> images;
    for (int i = 1; i <= cameras; ++i) {
      cams.push_back(bench.camera_on(i));
      // Each camera gets an image with its own product id, from 0x7D01 up. The camera on port i
      // sits at index i - 1 in both vectors.
      images.push_back(header_image(0x10000, static_cast<uint16_t>(0x7D00 + i)));
    }
    // Starts as failed, so only a finished, successful burn clears its slot. Each worker writes
    // its own element, which needs no lock.
    std::vector<Status> results(cameras, kFail);
    state.ResumeTiming();

    std::vector<std::thread> workers;
    for (int i = 0; i < cameras; ++i) {
      // The index is captured by value because the loop goes on changing it. The rest is captured
      // by reference and stays alive until the joins below.
      workers.emplace_back([&, i] {
        flash::FlashCamera fc(*cams[i]);
        flash::DownloadJob job{.image = images[i], .flash_type = 145};
        results[i] = download::download_firmware(fc, job).status();
      });
    }
    // Joined while the clock runs, so the time covers the slowest camera. The results may be read
    // only after this.
    for (std::thread& t : workers) t.join();

    state.PauseTiming();
    for (Status r : results) {
      if (r != kOk) state.SkipWithError("a burn failed");
    }
    // The cameras were opened on the bench's list, so they are closed before the bench goes.
    cams.clear();
    state.ResumeTiming();
  }
}

// A local static is built on first use, so it is ready when register_all asks for it during static
// initialization.
const std::vector<Variant>& variants() {
  static const std::vector<Variant> table = {
      {"f", {"--family", "f", "--flash-type", "145"}, 145, Path::Service, plain_image},
      {"f/page32", {"--family", "f", "--flash-type", "166"}, 166, Path::Service, plain_image},
      {"g", {"--family", "g", "--flash-type", "145"}, 145, Path::Service, plain_image},
      {"h", {"--family", "h", "--flash-type", "145"}, 145, Path::Service, plain_image},
      {"i", {"--family", "i", "--flash-type", "145"}, 145, Path::Service, plain_image},
      {"j", {"--family", "j", "--flash-type", "145"}, 145, Path::Dfu, plain_image},
      {"k", {"--family", "k", "--flash-type", "145"}, 145, Path::Service, plain_image},
      {"l/parallel", {"--family", "l", "--flash-type", "254"}, 254, Path::StreamL, loader_image},
      {"m", {"--family", "m", "--flash-type", "145"}, 145, Path::Service, plain_image},
      {"m/parallel", {"--family", "m", "--flash-type", "254"}, 254, Path::ParallelM, plain_image},
      {"n", {"--family", "n", "--flash-type", "145"}, 145, Path::Service, gecko_image},
      {"n/two-stage",
       {"--family", "n", "--flash-type", "145", "--reg", "0x20D9=0x80"},
       145,
       Path::Service,
       stage_image},
      {"o", {"--family", "o", "--flash-type", "145"}, 145, Path::Service, plain_image},
  };
  return table;
}

// The 256 KiB image needs a part that holds it: not the 128 KiB page-mode
// and parallel parts, and not the two-stage layout (its stage sits at 32 KiB).
bool takes_large(const Variant& v) {
  // The type test drops 166 and 254. The two-stage variant also has type 145, so it is told apart
  // by its name, and renaming it would let the large image through.
  return v.type == 145 && std::string(v.name).find("two-stage") == std::string::npos;
}

int register_all() {
  // Sets real time only when the variable is absent, so a given scale is not overwritten here.
  if (std::getenv("BURNBOX_TIME_SCALE") == nullptr) clock::set_time_scale(1.0);
  for (const Variant& v : variants()) {
    for (size_t size : {size_t{0x10000}, size_t{0x40000}}) {
      if (size > 0x10000 && !takes_large(v)) continue;
      // Gives names such as Burn/f/page32/64K, which benchmark filters match against.
      const std::string name = std::string("Burn/") + v.name + "/" + std::to_string(size / 1024) + "K";
      // One iteration is one burn, so the counters describe exactly that burn. Real time is
      // reported because waits use almost no CPU time.
      benchmark::RegisterBenchmark(name.c_str(), BurnOne, v, size)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (int cameras : {1, 8}) {
    const std::string name = "Parallel/k/64K/cameras:" + std::to_string(cameras);
    benchmark::RegisterBenchmark(name.c_str(), BurnParallel, cameras)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return 0;
}

// The initializer is what matters: it registers the benchmarks before main runs.
const int registered = register_all();

}  // namespace
}  // namespace burnbox::bench
