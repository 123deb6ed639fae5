#include "emulated_bench.h"

#include "sim/remote_video.h"
#include "sim/windows/emulated_camera_registration.h"
#include "sim/windows/emulated_capture_filter.h"

namespace burnbox::device::windows_backend::testing {

namespace emulation = sim::windows_emulation;

namespace {
constexpr const char* kToken = "emulated-bench-test-token";
}

void EmulatedBenchTest::SetUp() {
  // What an interrupted run left would show as cameras of this test.
  emulation::unregister_bench_cameras();
  ASSERT_EQ(sim({"new"}), 0);
}

void EmulatedBenchTest::TearDown() {
  emulation::unregister_bench_cameras();
  if (cookie_ != 0) ::CoRevokeClassObject(cookie_);
}

void EmulatedBenchTest::start() {
  std::string error;
  port_ = sim::BenchPort::open(env.bench(), error);
  ASSERT_NE(port_, nullptr) << error;
  link_ = std::make_shared<sim::LocalFilterLink>(*port_, kToken);
  ASSERT_EQ(sim::greet(*link_, kToken), kOk);
  std::shared_ptr<sim::FilterLink> link = link_;
  sim::BenchPort* port = port_.get();
  // The stream goes over a link of its own, as the DLL's does.
  auto video = [port](const emulation::BagReader& bag) -> emulation::VideoOpener {
    std::optional<std::string> path = bag(L"DevicePath");
    if (!path) return {};
    return [port, path = *path] {
      auto own = std::make_shared<sim::LocalFilterLink>(*port, kToken);
      return sim::greet(*own, kToken) == kOk ? sim::RemoteVideo::open(own, path) : nullptr;
    };
  };
  IClassFactory* factory = emulation::make_emulated_filter_factory(
      [link](const emulation::BagReader& bag) {
        std::optional<std::string> path = bag(L"DevicePath");
        return path ? sim::open_remote_filter(link, *path) : nullptr;
      },
      video);
  HRESULT registered = ::CoRegisterClassObject(emulation::kEmulatedFilterClsid, factory, CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie_);
  factory->Release();
  ASSERT_EQ(registered, S_OK);
  register_again();
}

void EmulatedBenchTest::register_again() {
  port_->reload();
  sim::BenchListing listing;
  ASSERT_EQ(sim::list_bench(*link_, listing), kOk);
  std::string error;
  ASSERT_EQ(emulation::register_bench_cameras(listing, {}, error), kOk) << error;
}

}  // namespace burnbox::device::windows_backend::testing
