#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <set>

#include "gui/gui_fixture.h"
#include "gui/preview_view.h"
#include "gui/status_picture.h"
#include "single/dialog_ids.h"
#include "single/exit_codes.h"
#include "single/single_window_session.h"

namespace burnbox::gui::testing {
namespace {

namespace ids = single::ids;
namespace pictures = single::pictures;

// The single-camera window on a bench, driven through its widgets.
class SingleWindowView : public GuiTest {
 protected:
  // Runs the window until `script` has run its last step (or three minutes
  // have passed: a window that stopped short fails its test instead of
  // hanging it), then closes it as the operator would (the window's close
  // button).
  int run(Script& script) {
    std::unique_ptr<device::DevicePort> port = open_port();
    if (!port) return -1;
    single::SingleWindowSession session(*port, {}, prompter, [this](const std::string& text) { log_ += text; });
    attach(session.loop());
    session_ = &session;
    constexpr uint64_t kWatchTimer = 0xFFFF0001;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    bool closing = false;
    session.loop().set_timer(kWatchTimer, 20, [&] {
      if (closing) return;
      if (view() != nullptr) note_progress();
      if (script() || std::chrono::steady_clock::now() > deadline) {
        closing = true;
        view()->close();
      }
    });
    const int code = session.run();
    session.loop().kill_timer(kWatchTimer);
    session_ = nullptr;
    return code;
  }

  WindowView* view() const { return session_ == nullptr ? nullptr : presenter->view_of(session_->window()); }
  bool logged(const std::string& text) const { return log_.find(text) != std::string::npos; }
  int picture() const { return find<StatusPicture>(*view(), ids::kStatusPanel)->picture(); }
  // Samples the bar once per tick, so a value shown for less than the 20 ms between ticks can be
  // missed.
  void note_progress() {
    if (auto* bar = find<QProgressBar>(*view(), ids::kProgress)) progress_seen_.insert(bar->value());
  }

  single::SingleWindowSession* session_ = nullptr;
  std::string log_;
  std::set<int> progress_seen_;
};

TEST_F(SingleWindowView, DownloadAllBurnsTheSelectedCameraAndShowsSuccess) {
  plug(1, "k");
  sample_image("SF.bin", "SN0042");
  settings("[SETTING]\nBIN=SF.bin\nShowSN=1\n");
  std::string serial_before;
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] {
         WindowView& v = *view();
         auto* cameras = find<QListWidget>(v, ids::kCameraList);
         ASSERT_NE(cameras, nullptr);
         EXPECT_EQ(cameras->count(), 1);
         EXPECT_EQ(cameras->currentRow(), 0);
         EXPECT_TRUE(find<QLineEdit>(v, ids::kImagePath)->text().endsWith("SF.bin"));
         EXPECT_FALSE(find<QLineEdit>(v, ids::kFlashName)->text().isEmpty());
         EXPECT_EQ(find<QLabel>(v, ids::kFileVid)->text(), "1B40");
         EXPECT_TRUE(find<QLabel>(v, ids::kCurSerial)->isVisible());
         EXPECT_EQ(find<QLabel>(v, ids::kNewSerial)->text(), "SN0042");
         // Read before the click, because after the burn the camera reports the image's serial.
         // The check after the run uses it to show that SN0042 was not there from the start.
         serial_before = find<QLabel>(v, ids::kCurSerial)->text().toStdString();
         auto* download = find<QPushButton>(v, ids::kDownload);
         ASSERT_TRUE(download->isEnabled());
         EXPECT_FALSE(download->accessibleName().isEmpty());
         screenshot(v, "single-camera-selected");
         QTest::mouseClick(download, Qt::LeftButton);
       }},
      {[&] { return picture() == pictures::kRunning || picture() == pictures::kSuccess; },
       [&] { screenshot(*view(), "single-mid-burn"); }},
      {[&] { return picture() == pictures::kSuccess; }, [&] { screenshot(*view(), "single-success"); }},
      // The camera comes back with the image's strings and is selected again.
      {[&] { return find<QLabel>(*view(), ids::kCurSerial)->text() == "SN0042"; },
       [&] {
         auto* log = find<QPlainTextEdit>(*view(), ids::kLog);
         // The window's own text has carriage returns that the text widget does not keep, so they
         // are dropped before the two are compared.
         QString model = QString::fromStdString(session_->window().text(ids::kLog));
         model.remove('\r');
         EXPECT_EQ(log->toPlainText(), model);
         EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
         EXPECT_TRUE(log->toPlainText().contains("Download complete."));
       }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  EXPECT_NE(serial_before, "SN0042");
  // The bar moved from its start to the end (how many steps between them
  // it shows depends on the machine's speed at this time scale).
  EXPECT_TRUE(progress_seen_.count(0)) << log_;
  EXPECT_TRUE(progress_seen_.count(100)) << log_;
}

TEST_F(SingleWindowView, FailingBurnShowsTheFailPicture) {
  plug(1, "k");
  sample_image("SF.bin", "SN0042");
  settings("[SETTING]\nBIN=SF.bin\n");
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] {
         // Set before the click, so that the fault is in place when the burn starts.
         sim({"fault", "--port", "1", "--drop-at", "40"});
         QTest::mouseClick(find<QPushButton>(*view(), ids::kDownload), Qt::LeftButton);
       }},
      {[&] { return picture() == pictures::kFail; }, [&] { screenshot(*view(), "single-failure"); }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// The last camera fits no device set (a family 'h' chip, the set is for
// family 'k'): the walk says so and the operator can pick a camera again.
TEST_F(SingleWindowView, DownloadAllWithAnUnmatchedLastCameraGivesTheListBack) {
  plug(1, "k");
  plug(2, "h");
  sample_image("SF.bin");
  settings(
      "[SETTING]\nBIN=SF.bin\nDownloadAll=1\nFindDeviceInSet=1\nDeviceSetCount=1\n"
      "[DEVICE]\nBACKEND_1=AVC6120B-LQ64\nVID_1=1B40\nPID_1=C123\nBIN_1=SF.bin\n");
  size_t summary_at = 0;
  std::string selected_again;
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] { QTest::mouseClick(find<QPushButton>(*view(), ids::kDownload), Qt::LeftButton); }},
      {[&] { return logged("Download ALL: 1 of 2 burned, port 2 left out: no device set fits chip 0x80"); },
       [&] {
         summary_at = log_.size();
         auto* cameras = find<QListWidget>(*view(), ids::kCameraList);
         ASSERT_TRUE(cameras->isEnabled());
         // A click on the row that is not selected: a click on the selected
         // one changes nothing to select again.
         const int row = cameras->currentRow() == 0 ? 1 : 0;
         selected_again = "=== Select camera " + std::to_string(row) + " :";
         QTest::mouseClick(cameras->viewport(), Qt::LeftButton, {},
                           cameras->visualItemRect(cameras->item(row)).center());
       }},
      {[&] { return log_.find(selected_again, summary_at) != std::string::npos; }, [] {}},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// A passed burn's verdict and its preview stay with that camera: selecting
// another camera clears them, and a failed burn of that one shows its own
// verdict with its cause until the operator moves on, over no log.
TEST_F(SingleWindowView, VerdictBelongsToOneCameraAndOneJobAndNeverCoversTheLog) {
  plug(1, "k");
  plug(2, "k");
  sample_image("SF.bin", "SN0042");
  // A serial rule: the failed job's used-up value is logged after its cause.
  settings(
      "[SETTING]\nBIN=SF.bin\n[PREVIEW]\nPreview=1\nPreviewTime=1\n[STRING]\niSBurn=1\niSAutoPlus=1\n"
      "iSBurnRuleType=1\n");
  env.write_file("home/iSerialNumber.txt", "LINE-****\r\nLINE-0007\r\n");
  auto frame = [&] { return find<PreviewView>(*view(), ids::kPreviewFrame); };
  auto log_visible = [&] { return find<QPlainTextEdit>(*view(), ids::kLog)->isVisible(); };
  size_t failed_at = 0;
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] {
         EXPECT_EQ(find<QLabel>(*view(), ids::kDevPid)->text(), "0B10");
         QTest::mouseClick(find<QPushButton>(*view(), ids::kDownload), Qt::LeftButton);
       }},
      // From the verdict on, the camera's ids are those it came back with
      // from its restart, not those it was selected with.
      {[&] { return picture() == pictures::kSuccess; },
       [&] {
         EXPECT_EQ(find<QLabel>(*view(), ids::kDevVid)->text(), "1B40");
         EXPECT_EQ(find<QLabel>(*view(), ids::kDevPid)->text(), "C123");
         EXPECT_EQ(find<QLabel>(*view(), ids::kDevBcd)->text(), "0102");
       }},
      // A late report of the burned camera's restart rebuilds the list once
      // more: both cameras are listed again when it is over.
      {[&] {
         return logged("Preview finished.") && find<QPushButton>(*view(), ids::kDownload)->isEnabled() &&
                find<QListWidget>(*view(), ids::kCameraList)->count() == 2;
       },
       [&] {
         EXPECT_EQ(picture(), pictures::kSuccess) << log_;
         EXPECT_TRUE(log_visible());
         EXPECT_FALSE(frame()->isVisible()) << "the preview tile covers the log";
         screenshot(*view(), "single-passed-previewed");
         // The camera not yet burned still enumerates as a blank one.
         auto* cameras = find<QListWidget>(*view(), ids::kCameraList);
         const QList<QListWidgetItem*> blank = cameras->findItems("USB Video Device", Qt::MatchContains);
         ASSERT_EQ(blank.size(), 1);
         cameras->setCurrentItem(blank.front());
       }},
      {[&] { return find<QPushButton>(*view(), ids::kDownload)->isEnabled() && picture() != pictures::kSuccess; },
       [&] {
         EXPECT_EQ(picture(), pictures::kNeutral);
         EXPECT_FALSE(frame()->isVisible());
         EXPECT_EQ(find<QProgressBar>(*view(), ids::kProgress)->value(), 0);
         EXPECT_FALSE(session_->dialog().preview()->verdict().has_value());
         // Every flash write through the camera's registers fails; reads still work.
         sim({"fault", "--port", "2", "--fail-transfer", "1", "--count", "100000", "--selector", "22"});
         QTest::mouseClick(find<QPushButton>(*view(), ids::kDownload), Qt::LeftButton);
       }},
      {[&] { return picture() == pictures::kFail; }, [&] { failed_at = log_.size(); }},
      // The job's own rebuild of the list selects the same camera again.
      {[&] { return log_.find("USB Driver Connected", failed_at) != std::string::npos; },
       [&] {
         EXPECT_EQ(picture(), pictures::kFail);
         const QString detail = find<StatusPicture>(*view(), ids::kStatusPanel)->detail();
         EXPECT_EQ(detail.toStdString(), "Download (Change iS) fail.\nclear flash fail.");
         EXPECT_EQ(find<QProgressBar>(*view(), ids::kProgress)->value(), 100);
         EXPECT_FALSE(frame()->isVisible());
         EXPECT_TRUE(log_visible());
         screenshot(*view(), "single-failure-after-pass");
         sim({"fault", "--port", "2", "--clear"});
         QTest::mouseClick(find<QPushButton>(*view(), ids::kDownload), Qt::LeftButton);
       }},
      // The next job has a verdict of its own, without the last one's cause.
      {[&] { return picture() == pictures::kSuccess; },
       [&] { EXPECT_EQ(find<StatusPicture>(*view(), ids::kStatusPanel)->detail(), ""); }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// The camera drops off the bus in its burn: the failure stays on the panel
// with no camera listed, and the next camera plugged into that port is
// another one, which starts neutral.
TEST_F(SingleWindowView, FailureOfACameraThatLeftIsNotShownForTheNextOnItsPort) {
  plug(1, "k");
  sample_image("SF.bin", "SN0042");
  settings("[SETTING]\nBIN=SF.bin\n");
  size_t failed_at = 0;
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] {
         sim({"fault", "--port", "1", "--drop-at", "40"});
         QTest::mouseClick(find<QPushButton>(*view(), ids::kDownload), Qt::LeftButton);
       }},
      // The window has listed the cameras after the job (Re-Work is enabled
      // again at the end of that) and found none.
      {[&] {
         return logged("=======================================") &&
                find<QCheckBox>(*view(), ids::kRework)->isEnabled() &&
                find<QListWidget>(*view(), ids::kCameraList)->count() == 0;
       },
       [&] {
         EXPECT_EQ(picture(), pictures::kFail);
         failed_at = log_.size();
         // Power comes back: to the window, a camera arrives on that port
         // with no removal seen since the job (it left during the job).
         sim({"fault", "--port", "1", "--clear"});
       }},
      {[&] { return log_.find("USB Driver Connected", failed_at) != std::string::npos; },
       [&] {
         EXPECT_EQ(picture(), pictures::kNeutral);
         EXPECT_EQ(find<StatusPicture>(*view(), ids::kStatusPanel)->detail(), "");
       }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// Starts a stress test of `times` downloads through the widgets; the
// button reads "Stress test" again once it is over.
void start_stress_test(WindowView& v, const char* times) {
  QTest::mouseClick(find<QCheckBox>(v, ids::kStressCheck), Qt::LeftButton);
  QTest::keyClicks(find<QLineEdit>(v, ids::kStressTimes), times);
  QTest::mouseClick(find<QPushButton>(v, ids::kDownload), Qt::LeftButton);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each cycle gives the camera the next serial number: the compare must
// expect what the download wrote, not the image file as loaded. The other
// camera on the bench is never burned, wherever the list puts it.
TEST_F(SingleWindowView, StressTestOfAGoodCameraComparesWhatEachDownloadWrote) {
  plug(1, "k");
  plug(2, "k");
  sample_image("SF.bin", "SN0042");
  settings("[SETTING]\nBIN=SF.bin\nStressTest=1\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  env.write_file("home/iSerialNumber.txt", "LINE-****\r\nLINE-0007\r\n");
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); }, [&] { start_stress_test(*view(), "3"); }},
      {[&] {
         return find<QPushButton>(*view(), ids::kDownload)->text() == "Stress test" && picture() != pictures::kNeutral;
       },
       [&] {
         EXPECT_EQ(picture(), pictures::kSuccess);
         EXPECT_EQ(find<QLabel>(*view(), ids::kStressProgress)->text(), "3 / ");
       }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  const std::string records = burnbox::testing::TestEnv::read_file(env.home() / "StressTest.txt");
  EXPECT_EQ(count_of(records, "] FW Compare success."), 3u) << records;
  EXPECT_EQ(count_of(records, "FW Compare fail"), 0u) << records;
  sim({"read", "--port", "2", "--out", (env.root() / "untouched.bin").string()});
  const std::string untouched = burnbox::testing::TestEnv::read_file(env.root() / "untouched.bin");
  EXPECT_EQ(untouched.find_first_not_of('\xFF'), std::string::npos) << "the stress test burned another camera";
}

// A 128 KiB image is read back whole: its second half is compared with the
// flash, not with bytes that were never read.
TEST_F(SingleWindowView, StressTestComparesAnImageBeyondTheFirst64KiB) {
  plug(1, "h");
  const std::string command = (burnbox::testing::source_dir() / "data/demo/make-sample-image.sh").string() + " '" +
                              (env.home() / "SF.bin").string() + "' 1B40 C123 0102 Maker Camera SN0042 131072";
  std::string output;
  ASSERT_EQ(burnbox::testing::run_command(command, &output), 0) << output;
  settings("[SETTING]\nBIN=SF.bin\nStressTest=1\n");
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); }, [&] { start_stress_test(*view(), "1"); }},
      {[&] {
         return find<QPushButton>(*view(), ids::kDownload)->text() == "Stress test" && picture() != pictures::kNeutral;
       },
       [&] { EXPECT_EQ(picture(), pictures::kSuccess); }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  const std::string records = burnbox::testing::TestEnv::read_file(env.home() / "StressTest.txt");
  EXPECT_EQ(count_of(records, "] FW Compare success."), 1u) << records;
}

// A cycle whose camera does not hold what the download wrote is counted
// and shown as failed, with the difference, not left behind a "Success".
TEST_F(SingleWindowView, StressCompareFailureIsCountedAndShown) {
  plug(1, "k");
  sample_image("SF.bin", "SN0042");
  settings("[SETTING]\nBIN=SF.bin\nStressTest=1\n");
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] {
         // The download's first write fails: the flash keeps none of the image.
         sim({"fault", "--port", "1", "--fail-transfer", "1", "--count", "100000", "--selector", "22"});
         start_stress_test(*view(), "1");
       }},
      {[&] {
         return find<QPushButton>(*view(), ids::kDownload)->text() == "Stress test" && picture() != pictures::kNeutral;
       },
       [&] {
         WindowView& v = *view();
         EXPECT_EQ(picture(), pictures::kFail);
         EXPECT_TRUE(find<StatusPicture>(v, ids::kStatusPanel)->detail().startsWith("FW Compare fail"))
             << find<StatusPicture>(v, ids::kStatusPanel)->detail().toStdString();
         EXPECT_EQ(find<QLabel>(v, ids::kStressProgress)->text(), "1 / (1 FAIL)");
         screenshot(v, "single-stress-compare-fail");
       }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  EXPECT_TRUE(logged("Test times 1: FW Compare fail")) << log_;
}

// The tested camera drops off the bus in its first cycle: the test waits
// for it (the operator may cancel) and burns no other camera in its place.
TEST_F(SingleWindowView, StressTestNeverTakesAnotherCameraForTheOneItTests) {
  plug(1, "k");
  plug(2, "k");
  sample_image("SF.bin", "SN0042");
  settings("[SETTING]\nBIN=SF.bin\nStressTest=1\n");
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] {
         sim({"fault", "--port", "1", "--drop-at", "40"});
         start_stress_test(*view(), "2");
       }},
      {[&] { return logged("waiting for the tested camera") || count_of(log_, "Start Downloading device") >= 2; },
       [&] {
         EXPECT_EQ(count_of(log_, "Start Downloading device"), 1u) << log_;
         QTest::mouseClick(find<QPushButton>(*view(), ids::kDownload), Qt::LeftButton);  // cancels
       }},
      {[&] { return find<QPushButton>(*view(), ids::kDownload)->text() == "Stress test"; }, [] {}},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  sim({"read", "--port", "2", "--out", (env.root() / "untouched.bin").string()});
  const std::string untouched = burnbox::testing::TestEnv::read_file(env.root() / "untouched.bin");
  EXPECT_EQ(untouched.find_first_not_of('\xFF'), std::string::npos) << "the stress test burned another camera";
}

TEST_F(SingleWindowView, EnterAndEscNeverCloseItAndTheFlashNameTakesTheFocus) {
  plug(1, "k");
  sample_image("SF.bin", "SN0042");
  settings("[SETTING]\nBIN=SF.bin\n");
  Script script;
  script.steps = {{[&] { return logged("USB Driver Connected"); },
                   [&] {
                     WindowView& v = *view();
                     // In an ordinary dialog Esc cancels and Enter presses the default button;
                     // here both must leave the window open.
                     QTest::keyClick(find<QListWidget>(v, ids::kCameraList), Qt::Key_Escape);
                     QTest::keyClick(find<QListWidget>(v, ids::kCameraList), Qt::Key_Return);
                     EXPECT_FALSE(session_->window().ended());
                     QEvent activate(QEvent::WindowActivate);
                     // sendEvent delivers the event before it returns, so the focus can be checked
                     // on the next line without waiting for the desktop to activate the window.
                     QApplication::sendEvent(&v, &activate);
                     EXPECT_EQ(v.focusWidget(), find<QLineEdit>(v, ids::kFlashName));
                     for (QWidget* child : v.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                       EXPECT_FALSE(child->accessibleName().isEmpty()) << child->objectName().toStdString();
                     }
                   }}};
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

}  // namespace
}  // namespace burnbox::gui::testing
