#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "gui/gui_fixture.h"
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
  // Runs the window until `script` has run its last step, then closes it
  // as the operator would (the window's close button).
  int run(Script& script) {
    std::unique_ptr<device::DevicePort> port = open_port();
    if (!port) return -1;
    single::SingleWindowSession session(*port, {}, prompter, [this](const std::string& text) { log_ += text; });
    attach(session.loop());
    session_ = &session;
    constexpr uint64_t kWatchTimer = 0xFFFF0001;
    bool closing = false;
    session.loop().set_timer(kWatchTimer, 20, [&] {
      if (closing) return;
      if (view() != nullptr) note_progress();
      if (script()) {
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
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] { QTest::mouseClick(find<QPushButton>(*view(), ids::kDownload), Qt::LeftButton); }},
      {[&] { return logged("Download ALL: 1 of 2 burned, port 2 left out: no device set fits chip 0x80"); },
       [&] {
         summary_at = log_.size();
         auto* cameras = find<QListWidget>(*view(), ids::kCameraList);
         ASSERT_TRUE(cameras->isEnabled());
         QTest::mouseClick(cameras->viewport(), Qt::LeftButton, {}, cameras->visualItemRect(cameras->item(0)).center());
       }},
      {[&] { return log_.find("=== Select camera 0 :", summary_at) != std::string::npos; }, [] {}},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

TEST_F(SingleWindowView, EnterAndEscNeverCloseItAndTheFlashNameTakesTheFocus) {
  plug(1, "k");
  sample_image("SF.bin", "SN0042");
  settings("[SETTING]\nBIN=SF.bin\n");
  Script script;
  script.steps = {{[&] { return logged("USB Driver Connected"); },
                   [&] {
                     WindowView& v = *view();
                     QTest::keyClick(find<QListWidget>(v, ids::kCameraList), Qt::Key_Escape);
                     QTest::keyClick(find<QListWidget>(v, ids::kCameraList), Qt::Key_Return);
                     EXPECT_FALSE(session_->window().ended());
                     QEvent activate(QEvent::WindowActivate);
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
