#include "multi/multi_window.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "bench_station.h"
#include "camera/count_cameras.h"
#include "multi/multi_window_ids.h"
#include "sim/bench_port.h"
#include "sim/test_images.h"
#include "support/bench_verb.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace burnbox::multi {
namespace {

// Downloads land in memory; a port can be made to fail its download or
// read back something else, and a download can be held until released.
class FakeBurner : public PortBurner {
 public:
  flash::FlashType flash_type(PortJob&) override { return 137; }
  void store(PortJob&) override {}
  Status download_parallel(PortJob& job) override { return download(job); }
  Status download(PortJob& job) override {
    job.state = kPortWriting;
    {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [&] { return !hold_; });
      if (fail_.count(job.port_index) != 0 || job.image_length == 0) return kFail;
      flash_[job.port_index].assign(job.image.begin(), job.image.begin() + job.image_length);
    }
    job.progress = 100;
    return kOk;
  }
  bool verify(PortJob& job, camera::FamilyCode) override {
    std::lock_guard lock(mutex_);
    if (corrupt_.count(job.port_index) != 0) return false;
    return flash_[job.port_index] == std::vector<uint8_t>(job.image.begin(), job.image.begin() + job.image_length);
  }
  void hold(bool on) {
    std::lock_guard lock(mutex_);
    hold_ = on;
    released_.notify_all();
  }

  // Both sets hold port_index values, which count from 0. Tests fill them before the burn starts,
  // because they do so without the mutex.
  std::set<int> fail_, corrupt_;
  std::map<int, std::vector<uint8_t>> flash_;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool hold_ = false;
};

class MultiWindowTest : public burnbox::testing::EnvTest {
 protected:
  int sim(std::vector<std::string> args) { return burnbox::testing::run_bench_verb(env.bench(), std::move(args)); }
  // A failed ASSERT returns from this helper only, not from the test that called it; the same
  // holds for the other helpers that use ASSERT.
  void bench(int cameras) {
    ASSERT_EQ(sim({"new"}), 0);
    for (int p = 1; p <= cameras; ++p) ASSERT_EQ(sim({"plug", "--port", std::to_string(p), "--family", "h"}), 0);
    std::string error;
    port = sim::open_bench(env.bench(), error);
    ASSERT_NE(port, nullptr) << error;
  }
  // Remembers the bench's ports in port order, as port learning would.
  void remember_ports() { ASSERT_TRUE(testing::remember_ports_in_order(*port)); }
  void settings(const std::string& extra) {
    env.write_file("home/setting.ini", "[SETTING]\nBIN=sf.bin\n" + extra);
    sim::testing::Ids ids{0x1B3F, 0x2E02, 0x0100};
    std::vector<uint8_t> image = sim::testing::header_image(ids, {"Maker", "Cam", "SN"});
    // The string area as one run of slots, with room after it to grow.
    size_t at = 0x300;
    for (size_t i = 0; i < 5; ++i) {
      // The five string pointers are big-endian words at 0x60, 0x62 and so on up to 0x68; the
      // first one receives 0x0300.
      put_be16(&image[0x40 + 32 + 2 * i], static_cast<uint16_t>(at));
      sim::testing::put_slot(image, at, i < 3 ? std::array<std::string, 3>{"Maker", "Cam", "SN"}[i] : "x");
      // The byte at offset 2 of a slot tells how far it reaches: the next slot starts that many
      // bytes plus two further on. Reading it back here keeps the pointers right for strings of
      // any length.
      at += image[at + 2] + 2u;
    }
    // `at` is now just past the fifth slot. The rest up to 0x1000 gets 0xFF, the value of erased
    // flash, so the image must be at least 0x1000 bytes long.
    std::fill(image.begin() + static_cast<long>(at), image.begin() + 0x1000, 0xFF);
    env.write_file("home/sf.bin", std::string(image.begin(), image.end()));
  }
  void open() {
    dlg = std::make_unique<MultiWindow>(*port, burner, platform::PortMemoryStore());
    dlg->on_init(window);
  }
  void burn() {
    dlg->on_command(window, ids::kBurn);
    // Waits for both the finished mode and the end of the burn, so that the checks after it see
    // final job states.
    ASSERT_TRUE(loop.run_until([&] { return dlg->mode() == kModeFinished && !dlg->burning(); }, 3'600'000));
  }
  std::string cell(int row, int col) const { return window.cell(ids::kPortList, row, col); }

  std::unique_ptr<device::DevicePort> port;
  FakeBurner burner;
  ui::EventLoop loop;
  ui::ScriptedPrompter prompter;
  ui::Window window{loop, prompter};
  // Declared last so that it is destroyed first, while the port, burner and window it uses still
  // exist.
  std::unique_ptr<MultiWindow> dlg;
};

TEST_F(MultiWindowTest, CamerasPluggedOneByOneAreLearnedInArrivalOrder) {
  bench(0);
  settings("");
  open();
  EXPECT_EQ(dlg->mode(), kModeLearning);
  // Port 3 comes before port 1, so arrival order and port order differ and the rows show which one
  // was followed.
  for (int p : {3, 1}) {
    size_t learned = static_cast<size_t>(dlg->port_memory().learned_count());
    ASSERT_EQ(sim({"plug", "--port", std::to_string(p), "--family", "h"}), 0);
    ASSERT_TRUE(
        loop.run_until([&] { return dlg->port_memory().learned_count() > static_cast<int>(learned); }, 600'000));
    ASSERT_EQ(sim({"unplug", "--port", std::to_string(p)}), 0);
    // The window has to notice the removal before the next camera is plugged in, so that only one
    // camera is present at a time.
    ASSERT_TRUE(loop.run_until([&] { return dlg->expected_count() == 0; }, 600'000));
  }
  EXPECT_EQ(dlg->port_memory()[0].port_number, 3);
  EXPECT_EQ(dlg->port_memory()[1].port_number, 1);
  // Learned ports reach the store only through Port Setting and OK.
  EXPECT_FALSE(platform::PortMemoryStore().saved_count().has_value());
}

TEST_F(MultiWindowTest, FourPortsBurnInParallelAndOneFailureStaysInItsRow) {
  bench(4);
  remember_ports();
  settings("MultiDeviceCount=4\n");
  burner.fail_ = {2};
  open();
  EXPECT_EQ(dlg->mode(), kModeReady);
  ASSERT_EQ(dlg->scan_and_assign(), 4);
  EXPECT_EQ(cell(0, ids::kColSerial), "*NO update*");
  EXPECT_EQ(cell(1, ids::kColStatus), "Ready");
  EXPECT_TRUE(window.enabled(ids::kBurn));
  burn();
  const std::string log = dlg->log_text();
  EXPECT_NE(log.find("Camera No. 01 Download OK.\r\n"), std::string::npos);
  EXPECT_NE(log.find("Camera No. 03 Download Fail.\r\n"), std::string::npos);
  EXPECT_NE(log.find("All Operation Finished"), std::string::npos);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(dlg->job(row).state.load(), row == 2 ? kPortFailed : kPortPassed) << row;
  }
  EXPECT_TRUE(loop.run_until([&] { return window.enabled(ids::kRescan); }, 10000));
  // Closed once the batch is over, with a port failed: a script sees it.
  dlg->on_close(window);
  EXPECT_EQ(window.result(), 1);
}

TEST_F(MultiWindowTest, RowsShowTheValuesEachPortWillReceive) {
  bench(3);
  remember_ports();
  settings("MultiDeviceCount=3\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  env.write_file("home/iSerialNumber.txt", "SN****\r\nSN0001\r\n");
  open();
  ASSERT_EQ(dlg->scan_and_assign(), 3);
  EXPECT_EQ(cell(0, ids::kColSerial), "next: SN0001");
  EXPECT_EQ(cell(2, ids::kColSerial), "next: SN0003");
  EXPECT_EQ(cell(0, ids::kColBin), "sf.bin");
}

// Only 1 chooses images by device set; the rows show the image the batch
// then burns whatever else the file holds.
TEST_F(MultiWindowTest, ADeviceSetFlagOtherThanOneShowsTheGlobalImageTheBatchBurns) {
  bench(2);
  remember_ports();
  settings("MultiDeviceCount=2\nFindDeviceInSet=2\n");
  open();
  ASSERT_EQ(dlg->scan_and_assign(), 2);
  EXPECT_EQ(cell(0, ids::kColBin), "sf.bin");
  EXPECT_EQ(cell(1, ids::kColBin), "sf.bin");
  burn();
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(dlg->job(row).state.load(), kPortPassed) << row;
    EXPECT_EQ(dlg->job(row).image_file, "sf.bin") << row;
    EXPECT_EQ(cell(row, ids::kColBin), "sf.bin") << row;
  }
}

TEST_F(MultiWindowTest, VerifyFailsOnlyTheCorruptedPort) {
  bench(2);
  remember_ports();
  settings("MultiDeviceCount=2\nVerifyFW=1\n");
  // The download to this port still succeeds; only the comparison reports a difference, so the
  // failure must come from the verify that VerifyFW=1 asks for.
  burner.corrupt_ = {1};
  open();
  ASSERT_EQ(dlg->scan_and_assign(), 2);
  burn();
  EXPECT_EQ(dlg->job(0).state.load(), kPortPassed);
  EXPECT_EQ(dlg->job(1).state.load(), kPortFailed);
  EXPECT_NE(dlg->log_text().find("Camera No. 02 Verifing...\r\n"), std::string::npos);
}

TEST_F(MultiWindowTest, ClosingDuringABurnJoinsItsWorkers) {
  bench(2);
  remember_ports();
  settings("MultiDeviceCount=2\n");
  open();
  ASSERT_EQ(dlg->scan_and_assign(), 2);
  // Set before the command, so the workers block inside download() and the burn is certain to be
  // running when the window closes.
  burner.hold(true);
  dlg->on_command(window, ids::kBurn);
  EXPECT_TRUE(dlg->burning());
  // The release has to come from a second thread, because on_close waits for the held workers and
  // this thread cannot let them go meanwhile.
  std::thread release([&] {
    clock::sleep_ms(50);
    burner.hold(false);
  });
  dlg->on_close(window);
  release.join();
  EXPECT_FALSE(dlg->burning());
  EXPECT_EQ(window.result(), ui::IDCANCEL);
}

// A camera plugged in while a batch runs is the batch's business even when
// the window gets to its arrival only after the batch has ended (a loaded
// window thread): the finished batch's log ends with its own last line.
TEST_F(MultiWindowTest, AnArrivalDuringTheBatchHandledAfterItChangesNothing) {
  bench(2);
  remember_ports();
  settings("MultiDeviceCount=2\n");
  open();
  ASSERT_EQ(dlg->scan_and_assign(), 2);
  burner.hold(true);
  dlg->on_command(window, ids::kBurn);
  ASSERT_TRUE(dlg->burning());
  // The window's loop does not run from here until the batch has ended: the
  // arrival waits in it.
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "h"}), 0);
  camera::CameraList seen(*port);
  uint32_t found = 0;
  for (int i = 0; i < 6000 && found != 3; ++i) {
    (void)camera::count_cameras(seen, found);
    if (found != 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(found, 3u);
  burner.hold(false);
  for (int i = 0; i < 60000 && dlg->burning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(dlg->burning());
  ASSERT_TRUE(loop.run_until([&] { return dlg->mode() == kModeFinished; }, 600'000));
  (void)loop.run_until([] { return false; }, 100'000);
  const std::string log = dlg->log_text();
  EXPECT_EQ(log.find("Please remove all camera!"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("=========================\r\n\r\n")) << log;
}

// What the operator does, one step after the other, each once what it waits
// for holds. The steps run from a timer of the window's loop, so that they
// go on inside the window's dialogs (Port Setting) too.
struct OperatorStep {
  std::function<bool()> ready;
  std::function<void()> act;
};

class OperatorSequence : public MultiWindowTest {
 protected:
  void run(const std::vector<OperatorStep>& steps) {
    constexpr uint64_t kStepTimer = 0xFFFF0101;
    size_t next = 0;
    // A step that runs a dialog's loop lets the next steps run inside it.
    loop.set_timer(kStepTimer, 1, [&] {
      while (next < steps.size() && steps[next].ready()) steps[next++].act();
    });
    EXPECT_TRUE(loop.run_until([&] { return next == steps.size(); }, 600'000'000))
        << "stopped before step " << next << "\n"
        << dlg->log_text();
    loop.kill_timer(kStepTimer);
  }

  OperatorStep press(int id) {
    return {[] { return true; }, [this, id] { dlg->on_command(window, id); }};
  }
  OperatorStep plug(int p) {
    return {[] { return true; },
            [this, p] {
              ASSERT_EQ(sim({"plug", "--port", std::to_string(p), "--family", "h"}), 0);
            }};
  }
  OperatorStep unplug(int p) {
    return {[] { return true; }, [this, p] { ASSERT_EQ(sim({"unplug", "--port", std::to_string(p)}), 0); }};
  }
  OperatorStep wait(std::function<bool()> condition) {
    return {std::move(condition), [] {}};
  }
  bool rows_show_ready(int rows) const {
    for (int row = 0; row < rows; ++row) {
      if (cell(row, ids::kColStatus) != "Ready") return false;
    }
    return true;
  }
  bool finished() const { return dlg->mode() == kModeFinished && !dlg->burning(); }

  // Port Setting: one camera plugged into ports 1 and 2 in turn; it stays in
  // the last port when `keep_last`, and OK saves the ports.
  std::vector<OperatorStep> learn_two_ports(bool keep_last) {
    std::vector<OperatorStep> steps = {press(ids::kPortSetting),
                                       wait([this] { return dlg->port_dialog().shown() != nullptr; })};
    for (int p = 1; p <= 2; ++p) {
      steps.push_back(plug(p));
      steps.push_back(wait([this, p] { return dlg->port_memory().learned_count() == p; }));
      if (p == 2 && keep_last) break;
      steps.push_back(unplug(p));
      steps.push_back(wait([this] { return dlg->expected_count() == 0; }));
    }
    steps.push_back(
        {[] { return true; }, [this] { dlg->port_dialog().on_command(*dlg->port_dialog().shown(), ui::IDOK); }});
    steps.push_back(wait([this] { return dlg->port_dialog().shown() == nullptr && !dlg->busy_with_cameras(); }));
    return steps;
  }
};

struct Sequence {
  const char* name;
  bool ports_remembered;  // else learned in Port Setting first
  bool keep_last;         // the learning camera stays in port 2
  std::vector<std::string> then;
};

class OperatorSequences : public OperatorSequence, public ::testing::WithParamInterface<Sequence> {};

// Every order of learning, rescanning, plugging, unplugging and burning ends
// in a batch in which both cameras pass, whenever "Burn-Mutiple" is pressed
// (here at once, without waiting for the scan that binds the cameras).
TEST_P(OperatorSequences, EndInABatchInWhichEveryCameraPasses) {
  const Sequence& sequence = GetParam();
  bench(sequence.ports_remembered ? 2 : 0);
  if (sequence.ports_remembered) remember_ports();
  settings("MultiDeviceCount=2\n");
  open();
  std::vector<OperatorStep> steps;
  if (!sequence.ports_remembered) steps = learn_two_ports(sequence.keep_last);
  for (const std::string& action : sequence.then) {
    if (action == "ready") {
      steps.push_back(wait([this] { return rows_show_ready(2); }));
    } else if (action == "gone") {
      steps.push_back(wait([this] { return dlg->mode() == kModeReady && dlg->expected_count() == 0; }));
    } else if (action == "one left") {
      steps.push_back(wait([this] { return dlg->expected_count() == 1 && !dlg->busy_with_cameras(); }));
    } else if (action == "burn") {
      steps.push_back(press(ids::kBurn));
    } else if (action == "rescan") {
      steps.push_back(press(ids::kRescan));
    } else if (action == "done") {
      steps.push_back(wait([this] { return finished(); }));
    } else {
      const int p = action.back() - '0';
      steps.push_back(action.rfind("plug", 0) == 0 ? plug(p) : unplug(p));
    }
  }
  steps.push_back(wait([this] { return finished() && dlg->job(0).state.load() == kPortPassed; }));
  run(steps);
  for (int row = 0; row < 2; ++row) EXPECT_EQ(dlg->job(row).state.load(), kPortPassed) << row;
  EXPECT_NE(dlg->log_text().find("Batch: 2 passed, 0 failed, 0 left out."), std::string::npos) << dlg->log_text();
  dlg->on_close(window);
  EXPECT_EQ(window.result(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OperatorSequences,
    ::testing::Values(
        Sequence{"LearnPlugBothBurn", false, false, {"plug 1", "plug 2", "ready", "burn"}},
        Sequence{"LearnKeepingTheLastCameraPlugTheOtherBurn", false, true, {"plug 1", "ready", "burn"}},
        Sequence{"LearnPlugBothRescanBurn", false, false, {"plug 1", "plug 2", "ready", "rescan", "burn"}},
        Sequence{"LearnBurnWithoutCamerasPlugBothBurn", false, false, {"burn", "plug 1", "plug 2", "ready", "burn"}},
        Sequence{
            "BurnUnplugBothPlugBothBurn",
            true,
            false,
            {"rescan", "ready", "burn", "done", "unplug 1", "unplug 2", "gone", "plug 1", "plug 2", "ready", "burn"}},
        Sequence{"UnplugOneWhileReadyPlugItBackBurn",
                 true,
                 false,
                 {"rescan", "ready", "unplug 2", "one left", "plug 2", "ready", "burn"}}),
    [](const ::testing::TestParamInfo<Sequence>& case_info) { return std::string(case_info.param.name); });

// The options the operator changes in the window go into the settings file
// at once; a chosen image in the program folder is kept by its name.
TEST_F(MultiWindowTest, OptionsAreWrittenBackWhenTheyChange) {
  bench(0);
  settings("VerifyFW=1\n[STRING]\niSBurn=1\n");
  open();
  EXPECT_EQ(window.text(ids::kImageName), "sf.bin");
  EXPECT_TRUE(window.checked(ids::kVerifyCheck));
  EXPECT_TRUE(window.checked(ids::kSerialBurn));
  EXPECT_FALSE(window.checked(ids::kPreviewCheck));

  const std::vector<std::pair<int, bool>> changes = {
      {ids::kVerifyCheck, false}, {ids::kPreviewCheck, true}, {ids::kSerialBurn, false}, {ids::kProductAutoPlus, true}};
  for (const auto& [id, on] : changes) {
    window.set_checked(id, on);
    dlg->on_command(window, id);
  }
  env.write_file("home/other.bin", "image");
  prompter.choices.push_back((env.home() / "other.bin").string());
  dlg->on_command(window, ids::kChooseImage);
  EXPECT_EQ(window.text(ids::kImageName), "other.bin");

  const std::string file = burnbox::testing::TestEnv::read_file(env.home() / "setting.ini");
  for (const char* line : {"VerifyFW=0", "Preview=1", "iSBurn=0", "iPAutoPlus=1", "BIN=other.bin"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
  }
  EXPECT_FALSE(dlg->settings().batch.verify);
  EXPECT_TRUE(dlg->settings().preview.on);
  EXPECT_EQ(dlg->settings().device_sets.bin, "other.bin");
}

}  // namespace
}  // namespace burnbox::multi
