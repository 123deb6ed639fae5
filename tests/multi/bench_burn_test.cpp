#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "bench_station.h"
#include "device/usb_hub.h"
#include "multi/multi_window_ids.h"
#include "multi/port_state.h"
#include "sim/bench_port.h"

// Burns on benches through the flash layer: what each camera holds and
// reports afterwards, and how a port that fails stays in its row.
namespace burnbox::multi {
namespace {

using testing::BenchStation;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string serial(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "LINE-%04d", n);
  return text;
}

// Bytes that the download itself patches into the image (the flash code).
bool patched_by_download(size_t offset) {
  return offset == 2 || offset == 0xC006 || offset == 0x501F || offset == 0x6010;
}

class BenchBurn : public BenchStation, public ::testing::WithParamInterface<int> {
 protected:
  void station(int cameras, const std::string& extra = "") {
    for (int p = 1; p <= cameras; ++p) plug(p, p % 2 == 1 ? "h" : "k");
    remember_ports();
    sample_image("cam.bin");
    serial_rule("LINE-0007");
    settings("[SETTING]\nBIN=cam.bin\nMultiDeviceCount=" + std::to_string(cameras) + "\n" + extra +
             "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  }
};

TEST_P(BenchBurn, EveryPortHoldsItsImageAndTheNextSerialInPortOrder) {
  const int cameras = GetParam();
  station(cameras, "VerifyFW=1\n");
  open();
  burn();
  const std::string log = dlg->log_text();
  EXPECT_TRUE(contains(log, "All Verify Finished")) << log;
  for (int row = 0; row < cameras; ++row) {
    const PortJob& job = dlg->job(row);
    EXPECT_EQ(job.state.load(), kPortPassed) << row;
    EXPECT_TRUE(job.returned.load()) << row;
    EXPECT_TRUE(contains(shown(row + 1), "1b40:c123")) << shown(row + 1);
    EXPECT_TRUE(contains(shown(row + 1), "\"" + serial(7 + row) + "\"")) << shown(row + 1);
    const std::vector<uint8_t> chip = flash(row + 1);
    ASSERT_GE(chip.size(), static_cast<size_t>(job.image_length));
    size_t differing = 0;
    for (size_t i = 0; i < static_cast<size_t>(job.image_length); ++i) {
      if (chip[i] != job.image[i] && !patched_by_download(i)) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "port " << row + 1;
  }
  EXPECT_EQ(burnbox::testing::TestEnv::read_file(env.home() / "iSerialNumber.txt"),
            "LINE-****\r\n" + serial(7 + cameras) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(OneHub, BenchBurn, ::testing::Values(4, 8));

using BenchFailures = BenchBurn;

TEST_F(BenchFailures, AMissingImageFailsOnlyItsPort) {
  for (int p = 1; p <= 4; ++p) plug(p, p == 3 ? "k" : "h");
  remember_ports();
  sample_image("cam.bin");
  // Cameras with a blank flash run their boot code: the chip decides the set.
  settings(
      "[SETTING]\nBIN=cam.bin\nMultiDeviceCount=4\nFindDeviceInSet=1\nDeviceSetCount=2\n"
      "[DEVICE]\nBACKEND_1=AVC6120B-LQ64\nBIN_1=missing.bin\nBACKEND_2=AVC4130CA-QF56\nBIN_2=cam.bin\n");
  open();
  EXPECT_EQ(cell(2, ids::kColBin), "missing.bin");
  burn();
  EXPECT_EQ(cell(2, ids::kColBin), "bin not found!");
  const std::string log = dlg->log_text();
  EXPECT_TRUE(contains(log, "Camera No. 03 Download Fail.\r\n")) << log;
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(dlg->job(row).state.load(), row == 2 ? kPortFailed : kPortPassed) << row;
    if (row != 2) {
      EXPECT_TRUE(contains(shown(row + 1), "1b40:c123")) << shown(row + 1);
    }
  }
}

TEST_F(BenchFailures, ACameraThatDoesNotComeBackIsCountedAndFails) {
  station(4, "VerifyFW=1\n");
  burner.after_download = [this](PortJob& job) {
    if (job.port_index != 3) return;
    EXPECT_TRUE(unplug_now(4));
  };
  open();
  burn();
  const std::string log = dlg->log_text();
  EXPECT_TRUE(contains(log, "\r\n*Warning : Only found 3 devices..\r\n\r\n")) << log;
  for (int row = 0; row < 4; ++row) EXPECT_EQ(dlg->job(row).state.load(), row == 3 ? kPortFailed : kPortPassed) << row;
  EXPECT_FALSE(dlg->job(3).returned.load());
}

TEST_F(BenchFailures, AFlashThatReadsBackWrongFailsItsVerify) {
  station(4, "VerifyFW=1\n");
  // Port 3's flash loses a few bytes of its image between the burn and the
  // read-back.
  burner.before_verify = burnbox::testing::spoil_flash_of_port(2);
  open();
  burn();
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(burner.verified(row), row != 2) << row;
    EXPECT_EQ(dlg->job(row).state.load(), row == 2 ? kPortFailed : kPortPassed) << row;
  }
}

TEST_F(BenchFailures, PreviewsRunTwoAtATimeBeforeTheVerify) {
  station(4, "VerifyFW=1\n[PREVIEW]\nPreview=1\nPreviewTime=2\n");
  open();
  int most_at_once = 0;
  burn([&] {
    int previewing = 0;
    for (int row = 0; row < 4; ++row) previewing += dlg->job(row).state.load() == kPortPreview ? 1 : 0;
    most_at_once = std::max(most_at_once, previewing);
  });
  // Never more than two at once; how many overlap at a sampled moment
  // depends on the machine's load.
  EXPECT_GE(most_at_once, 1);
  EXPECT_LE(most_at_once, 2);
  const std::string log = dlg->log_text();
  for (int row = 0; row < 4; ++row) {
    EXPECT_TRUE(contains(log, "Camera No. " + std::to_string(row + 1) + " Preview Finish.\r\n")) << log;
    EXPECT_EQ(dlg->job(row).state.load(), kPortPassed) << row;
  }
  EXPECT_LT(log.find("All Preview Finished"), log.find("=== Operation : FW Verify ===")) << log;
}

// A port's preview ends once its camera's stream has ended, not when its end
// is asked for; a window closed meanwhile ends without the port and the
// stream's late report touches nothing of it.
TEST_F(BenchFailures, ClosingWhileAPreviewsStreamEndsDropsItsEnd) {
  station(2, "[PREVIEW]\nPreview=1\nPreviewTime=600000\n");
  open();
  run([&] { dlg->on_command(window, ids::kBurn); }, [&] { return dlg->job(0).state.load() == kPortPreview; });
  dlg->on_timer(window, ids::kPreviewEndTimer);
  ASSERT_NE(dlg->preview(0), nullptr);
  EXPECT_TRUE(dlg->preview(0)->stop_pending());
  EXPECT_EQ(dlg->job(0).state.load(), kPortPreview);
  EXPECT_FALSE(contains(dlg->log_text(), "Camera No. 1 Preview Finish.")) << dlg->log_text();
  dlg->on_close(window);
  EXPECT_EQ(window.result(), ui::IDCANCEL);
  dlg.reset();
  // The reports posted meanwhile reach the loop after the window is gone.
  EXPECT_FALSE(loop.run_until([] { return false; }, 200));
}

// A camera that left after its burn cannot be previewed: five attempts are
// logged, the port ends the preview in 32, is not verified and fails.
TEST_F(BenchFailures, APreviewThatFailsFiveTimesSkipsTheVerify) {
  station(2, "VerifyFW=1\n[PREVIEW]\nPreview=1\nPreviewTime=2\n");
  burner.after_download = [this](PortJob& job) {
    if (job.port_index != 1) return;
    EXPECT_TRUE(unplug_now(2));
  };
  open();
  bool preview_failed = false;
  burn([&] { preview_failed = preview_failed || dlg->job(1).state.load() == kPortPreviewFailed; });
  const std::string log = dlg->log_text();
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EXPECT_TRUE(contains(log, "*Cannot preview Camera No. 02, retry " + std::to_string(attempt) + "/5 (0x")) << log;
  }
  EXPECT_FALSE(contains(log, "retry 6/5")) << log;
  EXPECT_TRUE(preview_failed);
  EXPECT_FALSE(burner.verified(1).has_value());
  EXPECT_EQ(dlg->job(1).state.load(), kPortFailed);
  EXPECT_EQ(dlg->job(0).state.load(), kPortPassed);
}

// A hub of the bench on which the device on one port no longer answers
// (from when `hidden_port` is set), as a hub walk finds a camera that left
// or whose hub stopped answering.
class HubWithoutPort final : public device::Hub {
 public:
  HubWithoutPort(std::unique_ptr<device::Hub> hub, const std::atomic<uint32_t>& hidden_port)
      : hub_(std::move(hub)), hidden_port_(hidden_port) {}
  std::string instance_id() const override { return hub_->instance_id(); }
  Status port_count(uint32_t& ports) override { return hub_->port_count(ports); }
  Status connection(uint32_t port, device::PortConnection& out) override {
    const Status status = hub_->connection(port, out);
    if (port == hidden_port_.load() && !out.is_hub) out = device::PortConnection{};
    return status;
  }
  std::unique_ptr<device::Hub> open_attached_hub(uint32_t port) override {
    std::unique_ptr<device::Hub> child = hub_->open_attached_hub(port);
    return child ? std::make_unique<HubWithoutPort>(std::move(child), hidden_port_) : nullptr;
  }
  Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                        std::vector<uint8_t>& out) override {
    return hub_->get_descriptor(port, value, index, length, out);
  }

 private:
  std::unique_ptr<device::Hub> hub_;
  const std::atomic<uint32_t>& hidden_port_;
};

// The bench, its hubs wrapped so.
class BenchWithoutPort final : public device::DevicePort {
 public:
  explicit BenchWithoutPort(std::unique_ptr<device::DevicePort> bench) : bench_(std::move(bench)) {}
  Status list_video_functions(std::vector<device::UsbVideoFunction>& out) override {
    return bench_->list_video_functions(out);
  }
  std::shared_ptr<device::CaptureFilter> open_controls(const device::UsbVideoFunction& function) override {
    return bench_->open_controls(function);
  }
  std::unique_ptr<device::VideoSource> open_preview(const device::UsbVideoFunction& function) override {
    return bench_->open_preview(function);
  }
  Status open_root_hubs(std::vector<std::unique_ptr<device::Hub>>& out) override {
    const Status status = bench_->open_root_hubs(out);
    for (std::unique_ptr<device::Hub>& hub : out) hub = std::make_unique<HubWithoutPort>(std::move(hub), hidden_port);
    return status;
  }
  void set_event_listener(device::DeviceEventListener listener) override {
    bench_->set_event_listener(std::move(listener));
  }
  bool uses_real_hardware() const override { return bench_->uses_real_hardware(); }

  std::atomic<uint32_t> hidden_port{0};

 private:
  std::unique_ptr<device::DevicePort> bench_;
};

// A camera that came back but that the walk of the hubs does not find on
// its port after the batch: nothing it holds is known, so its port fails
// saying so, and its record does not take empty strings for what it holds.
TEST_F(BenchFailures, ACameraThatCannotBeReadBackFailsAndKeepsNoEmptyStrings) {
  for (int p = 1; p <= 2; ++p) plug(p, "h");
  std::string error;
  auto bench = std::make_unique<BenchWithoutPort>(sim::open_bench(env.bench(), error));
  BenchWithoutPort& hubs = *bench;
  bench_port = std::move(bench);
  remember_ports();
  sample_image("cam.bin");
  serial_rule("LINE-0007");
  settings("[SETTING]\nBIN=cam.bin\nMultiDeviceCount=2\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  burner.after_download = [&hubs](PortJob& job) {
    if (job.port_index == 1) hubs.hidden_port = 2;
  };
  open();
  burn();
  const std::string log = dlg->log_text();
  EXPECT_TRUE(contains(log, " port 2 cannot be read back; it fails.\r\n")) << log;
  EXPECT_FALSE(contains(log, "does not hold")) << log;
  EXPECT_EQ(dlg->job(0).state.load(), kPortPassed);
  EXPECT_EQ(dlg->job(1).state.load(), kPortFailed);
  EXPECT_EQ(dlg->job(0).record.record().after.serial, serial(7));
  // The camera does hold its serial: what was not read is not recorded as empty.
  EXPECT_TRUE(contains(shown(2), "\"" + serial(8) + "\"")) << shown(2);
  const history::CameraIds& after = dlg->job(1).record.record().after;
  EXPECT_FALSE(after.serial.empty() && after.manufacturer.empty() && after.product.empty());
}

}  // namespace
}  // namespace burnbox::multi
