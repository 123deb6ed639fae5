#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "camera/capture_preview.h"
#include "gui/gui_fixture.h"
#include "gui/preview_tiles.h"
#include "gui/report_list.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_burner.h"
#include "multi/port_job.h"
#include "multi/port_setting_dialog.h"
#include "platform/port_memory_store.h"
#include "support/remembered_ports.h"
#include "support/stepping_burner.h"

namespace burnbox::gui::testing {
namespace {

namespace ids = multi::ids;
namespace hub_ids = multi::identify_hub_ids;
using multi::PortJob;

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kGrey(200, 200, 200);

// Downloads that stop where a test wants them: each port's download takes
// the phase and progress of its stage and holds there until released (a
// stage without a hold ends at once), then ends with the stage's result.
// The flash itself is not written; verify answers from `spoiled`.
class StagedBurner : public multi::PortBurner {
 public:
  struct Stage {
    uint8_t state = multi::kPortWriting;
    int progress = 0;
    bool hold = false;
    Status result = kOk;
  };
  std::array<Stage, multi::kPortCount> stages{};
  std::set<int> spoiled;
  std::atomic<bool> released{false};

  flash::FlashType flash_type(PortJob& job) override { return real_->flash_type(job); }
  void store(PortJob&) override {}
  Status download(PortJob& job) override {
    const Stage& stage = stages[static_cast<size_t>(job.port_index)];
    job.state = stage.state;
    job.progress = static_cast<uint8_t>(stage.progress);
    // A window closed by the test's deadline joins this thread: it never
    // holds for ever.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stage.hold && !released.load() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return stage.result;
  }
  Status download_parallel(PortJob& job) override { return download(job); }
  bool verify(PortJob& job, camera::FamilyCode) override { return spoiled.count(job.port_index) == 0; }

 private:
  std::unique_ptr<multi::PortBurner> real_ = multi::make_port_burner();
};

// The multi-camera window on a bench, drawn by the front end and driven
// through its widgets.
class MultiWindowView : public GuiTest {
 protected:
  // Runs the window until `script` has run its last step (or a minute has
  // passed), then closes it as the operator would.
  void run(multi::PortBurner& burner, Script& script) {
    std::unique_ptr<device::DevicePort> port = open_port();
    ASSERT_NE(port, nullptr);
    multi::MultiWindow dialog(*port, burner, platform::PortMemoryStore());
    ui::EventLoop loop;
    attach(loop);
    ui::Window window(loop, prompter);
    dialog_ = &dialog;
    window_ = &window;
    constexpr uint64_t kWatchTimer = 0xFFFF0003;
    // A bound for a hang, not a measure: under the thread sanitizer on a
    // loaded machine a batch of eight with its previews takes over a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    bool closing = false;
    loop.set_timer(kWatchTimer, 20, [&] {
      if (closing || view() == nullptr) return;
      watch();
      if (script() || std::chrono::steady_clock::now() > deadline) {
        closing = true;
        // A dialog still open ends first, then the window.
        if (WindowView* top = presenter->top_view(); top != view()) top->close();
        view()->close();
      }
    });
    window.run_modal(dialog);
    loop.kill_timer(kWatchTimer);
    log_ = dialog.log_text();
    dialog_ = nullptr;
    window_ = nullptr;
  }

  WindowView* view() const { return window_ == nullptr ? nullptr : presenter->view_of(*window_); }
  // The Port Setting dialog's view while it is open.
  WindowView* port_setting() const {
    WindowView* top = presenter->top_view();
    return top != nullptr && top != view() ? top : nullptr;
  }
  ReportList& rows() const { return *find<ReportList>(*view(), ids::kPortList); }
  QString cell(int row, int column) const { return rows().topLevelItem(row)->text(column); }
  QColor colour(int row) const { return rows().topLevelItem(row)->background(0).color(); }
  bool logged(const std::string& text) const { return dialog_->log_text().find(text) != std::string::npos; }
  bool finished() const { return dialog_->mode() == multi::kModeFinished && !dialog_->burning(); }

  // Clicks once the watch has returned: a click that opens a modal dialog
  // runs the loop again, which must not re-enter the script.
  void click_later(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTimer::singleShot(0, widget, [widget] { QTest::mouseClick(widget, Qt::LeftButton); });
  }

  void watch() {
    for (int row = 0; row < rows().topLevelItemCount(); ++row) bars_seen_[row].insert(rows().bar_value(row));
  }

  // Cameras on hub1's ports 1..count, remembered in port order.
  // The cameras hold the sample image already (a camera left in its boot
  // code has no picture to preview).
  void station(int count, const std::string& extra_settings) {
    const std::filesystem::path image = sample_image("cam.bin");
    open_port();  // a new bench
    for (int p = 1; p <= count; ++p) {
      sim({"plug", "--port", std::to_string(p), "--family", p % 2 == 1 ? "h" : "k", "--image", image.string()});
    }
    std::unique_ptr<device::DevicePort> port = open_port();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(burnbox::testing::remember_ports_in_order(*port));
    env.write_file("home/iSerialNumber.txt", "LINE-****\r\nLINE-0007\r\n");
    settings("[SETTING]\nBIN=cam.bin\nMultiDeviceCount=" + std::to_string(count) + "\n" + extra_settings +
             "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  }

  multi::MultiWindow* dialog_ = nullptr;
  ui::Window* window_ = nullptr;
  std::map<int, std::set<int>> bars_seen_;
  std::string log_;
};

QString hub_cell(WindowView& dialog, int row, int column) {
  return find<ReportList>(dialog, hub_ids::kPortList)->topLevelItem(row)->text(column);
}

QString message(WindowView& dialog) { return find<QLineEdit>(dialog, hub_ids::kMessage)->text(); }

TEST_F(MultiWindowView, PortSettingLearnsPortsAsCamerasArriveInTurnAndClearsThem) {
  sample_image("cam.bin");
  settings("[SETTING]\nBIN=cam.bin\nMultiDeviceCount=4\nShowSetting=1\n");
  open_port();  // an empty bench
  Script script;
  script.steps.push_back({[&] { return true; }, [&] { click_later(find<QPushButton>(*view(), ids::kPortSetting)); }});
  script.steps.push_back({[&] { return port_setting() != nullptr; },
                          [&] {
                            WindowView& dialog = *port_setting();
                            EXPECT_EQ(dialog.windowTitle(), "Port Setting");
                            EXPECT_EQ(message(dialog), "Please use the same camera plug in!");
                            EXPECT_EQ(hub_cell(dialog, 0, 0), "01 =>");
                            EXPECT_EQ(hub_cell(dialog, 1, 0), "02");
                            plug(1);
                          }});
  for (int port = 1; port <= 4; ++port) {
    const QString learned = QString::asprintf("Port %02d remember!  (plug-out and plug-in port %d)", port, port + 1);
    script.steps.push_back({[this, learned] { return message(*port_setting()) == learned; },
                            [this, port] {
                              WindowView& dialog = *port_setting();
                              EXPECT_EQ(hub_cell(dialog, port - 1, 0), QString::asprintf("%02d", port));
                              EXPECT_FALSE(hub_cell(dialog, port - 1, 1).isEmpty());
                              EXPECT_EQ(hub_cell(dialog, port - 1, 2), QString::number(port));
                              EXPECT_EQ(hub_cell(dialog, port, 0), QString::asprintf("%02d =>", port + 1));
                              if (port < 4) {
                                plug(port + 1);
                              } else {
                                screenshot(dialog, "multi-port-setting");
                                click_later(find<QPushButton>(dialog, ui::IDOK));
                              }
                            }});
  }
  // OK saved the four ports and scanned: the four cameras are Ready.
  script.steps.push_back({[&] { return port_setting() == nullptr && cell(3, ids::kColStatus) == "Ready"; },
                          [&] {
                            EXPECT_EQ(platform::PortMemoryStore().load().size(), 4u);
                            EXPECT_EQ(find<QLabel>(*view(), ids::kCameraCount)->text(), "04/04");
                            EXPECT_EQ(colour(0), kGrey);
                            click_later(find<QPushButton>(*view(), ids::kPortSetting));
                          }});
  script.steps.push_back({[&] { return port_setting() != nullptr; },
                          [&] {
                            WindowView& dialog = *port_setting();
                            EXPECT_EQ(message(dialog), "Please remove all cameras!");
                            EXPECT_EQ(hub_cell(dialog, 3, 2), "4");
                            QTest::mouseClick(find<QPushButton>(dialog, hub_ids::kClear), Qt::LeftButton);
                            EXPECT_EQ(hub_cell(dialog, 0, 0), "01 =>");
                            for (int row = 0; row < 4; ++row) EXPECT_TRUE(hub_cell(dialog, row, 2).isEmpty()) << row;
                            dialog.close();  // Cancel: the saved ports stay
                          }});
  script.steps.push_back(
      {[&] { return port_setting() == nullptr; }, [&] { click_later(find<QPushButton>(*view(), ids::kToolSetting)); }});
  // Tool Setting opens Tool Config over the window.
  script.steps.push_back({[&] { return port_setting() != nullptr; },
                          [&] {
                            EXPECT_EQ(port_setting()->objectName(), "Tool Config");
                            port_setting()->close();
                          }});
  script.steps.push_back({[&] { return port_setting() == nullptr; }, [] {}});
  burnbox::testing::SteppingBurner burner;
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  EXPECT_EQ(platform::PortMemoryStore().load().size(), 4u);
}

TEST_F(MultiWindowView, EveryRowEndsInItsVerdictColourAndAFlashThatReadsBackWrongFailsOnlyItsPort) {
  station(4, "VerifyFW=1\n");
  burnbox::testing::SteppingBurner burner;
  // Port 3's flash loses a few bytes of its image before the read-back.
  burner.before_verify = burnbox::testing::spoil_flash_of_port(2);
  Script script;
  script.steps = {
      {[&] { return find<QPushButton>(*view(), ids::kBurn)->isEnabled(); },
       [&] {
         for (int row = 0; row < 4; ++row) {
           EXPECT_EQ(cell(row, ids::kColStatus), "Ready") << row;
           EXPECT_EQ(cell(row, ids::kColSerial), QString::asprintf("next: LINE-%04d", 7 + row)) << row;
           EXPECT_EQ(colour(row), kGrey) << row;
         }
         EXPECT_EQ(cell(4, ids::kColStat), "--");
         click_later(find<QPushButton>(*view(), ids::kBurn));
       }},
      {[&] { return finished() && logged("All Operation Finished"); },
       [&] {
         for (int row = 0; row < 4; ++row) {
           EXPECT_EQ(colour(row), row == 2 ? kRed : kGreen) << row;
           EXPECT_EQ(cell(row, ids::kColStatus), row == 2 ? "FAIL" : "PASS") << row;
           // The port that failed took its serial, which its camera may not hold.
           EXPECT_EQ(cell(row, ids::kColSerial),
                     QString::asprintf(row == 2 ? "not confirmed: LINE-%04d" : "LINE-%04d", 7 + row))
               << row;
           EXPECT_EQ(rows().bar_value(row), 100) << row;
         }
         auto* log = find<QPlainTextEdit>(*view(), ids::kLog);
         EXPECT_TRUE(log->toPlainText().endsWith("=========================\n\n"));
         EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
         EXPECT_TRUE(find<QPushButton>(*view(), ids::kPortSetting)->isEnabled());
       }},
  };
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  // Each row drew its bar from the start of the burn to its end.
  for (int row = 0; row < 4; ++row) {
    EXPECT_TRUE(bars_seen_[row].count(0)) << row;
    EXPECT_TRUE(bars_seen_[row].count(100)) << row;
  }
}

// Eight ports in every state a row takes, as the operator sees them: Ready,
// written with their progress, failed and passed; previews two at a time
// while the others wait; and the verdicts at the end.
TEST_F(MultiWindowView, EightPortsShowEveryStateOfARow) {
  // Long enough for a slow machine to show frames while a preview runs.
  station(8, "VerifyFW=1\n[PREVIEW]\nPreview=1\nPreviewTime=500\n");
  StagedBurner burner;
  const int held_progress[] = {20, 45, 60, 75, 90};
  burner.stages[0] = {.state = multi::kPortWriting, .progress = 100};
  burner.stages[1] = {.state = multi::kPortWriting, .progress = 100};
  burner.stages[2] = {.state = multi::kPortWriting, .progress = 35, .result = kFail};
  for (int row = 3; row < 8; ++row) {
    burner.stages[static_cast<size_t>(row)] = {
        .state = multi::kPortWriting, .progress = held_progress[row - 3], .hold = true};
  }
  burner.spoiled = {5};
  auto previewing = [this] {
    int running = 0;
    for (int row = 0; row < 8; ++row) {
      const camera::CapturePreview* preview = dialog_->preview(row);
      PreviewTiles* tiles = find<PreviewTiles>(*view(), ids::kPreviewArea);
      if (preview != nullptr && preview->running() && tiles->tile(row).frames_shown() > 0) ++running;
    }
    return running;
  };
  Script script;
  script.steps = {
      {[&] { return find<QPushButton>(*view(), ids::kBurn)->isEnabled(); },
       [&] {
         screenshot(*view(), "multi-ready");
         EXPECT_EQ(find<QLabel>(*view(), ids::kCameraCount)->text(), "08/08");
         click_later(find<QPushButton>(*view(), ids::kBurn));
       }},
      {[&] { return colour(0) == kGreen && colour(1) == kGreen && colour(2) == kRed && colour(7) == kYellow; },
       [&] {
         for (int row = 3; row < 8; ++row) {
           EXPECT_EQ(colour(row), kYellow) << row;
           EXPECT_EQ(cell(row, ids::kColStatus), "Running") << row;
           EXPECT_EQ(rows().bar_value(row), held_progress[row - 3]) << row;
         }
         EXPECT_EQ(cell(2, ids::kColStatus), "Error");
         screenshot(*view(), "multi-burning");
         burner.released = true;
       }},
      {[&] { return previewing() >= 1; },
       [&] {
         EXPECT_LE(previewing(), 2);
         EXPECT_EQ(colour(2), kRed);
         screenshot(*view(), "multi-previewing");
       }},
      {[&] { return finished() && logged("All Operation Finished"); },
       [&] {
         PreviewTiles& tiles = *find<PreviewTiles>(*view(), ids::kPreviewArea);
         for (int row = 0; row < 8; ++row) {
           const bool failed = row == 2 || row == 5;
           EXPECT_EQ(colour(row), failed ? kRed : kGreen) << row;
           EXPECT_TRUE(tiles.tile(row).note().isEmpty()) << row;
           const camera::CapturePreview* preview = dialog_->preview(row);
           ASSERT_NE(preview, nullptr);
           // The failed download was never previewed, and the port whose
           // verify failed after its preview keeps no "OK" on its tile.
           EXPECT_EQ(preview->verdict().has_value(), !failed) << row;
         }
         screenshot(*view(), "multi-finished");
       }},
  };
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// Learning the ports in Port Setting and burning in the same session, as
// the operator does it: the cameras plugged after OK, "Burn-Mutiple" clicked
// as soon as their rows say Ready.
TEST_F(MultiWindowView, PortsLearnedInPortSettingBurnInTheSameSession) {
  sample_image("cam.bin");
  env.write_file("home/iSerialNumber.txt", "LINE-****\r\nLINE-0007\r\n");
  settings("[SETTING]\nBIN=cam.bin\nMultiDeviceCount=2\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  open_port();  // an empty bench
  auto burn_button = [this] { return find<QPushButton>(*view(), ids::kBurn); };
  Script script;
  script.steps.push_back({[] { return true; }, [&] { click_later(find<QPushButton>(*view(), ids::kPortSetting)); }});
  script.steps.push_back({[&] { return port_setting() != nullptr; }, [&] { plug(1); }});
  script.steps.push_back({[&] { return message(*port_setting()).startsWith("Port 01 remember!"); },
                          [&] {
                            sim({"unplug", "--port", "1"});
                          }});
  script.steps.push_back(
      {[&] { return message(*port_setting()) == "Please use the same camera plug in!"; }, [&] { plug(2); }});
  script.steps.push_back(
      {[&] { return message(*port_setting()) == "Port 02 remember!  (plug-out and plug-in port 3)"; },
       [&] {
         sim({"unplug", "--port", "2"});
       }});
  script.steps.push_back({[&] { return message(*port_setting()) == "Please use the same camera plug in!"; },
                          [&] { click_later(find<QPushButton>(*port_setting(), ui::IDOK)); }});
  script.steps.push_back({[&] { return port_setting() == nullptr; },
                          [&] {
                            plug(1);
                            plug(2);
                          }});
  script.steps.push_back({[&] { return cell(0, ids::kColStatus) == "Ready" && cell(1, ids::kColStatus) == "Ready"; },
                          [&] { click_later(burn_button()); }});
  // A click the window could not take yet (the cameras still being bound to
  // their rows) is clicked again once it can, until the burn runs.
  script.steps.push_back({[&] {
                            if (logged("=== Operation : Download FW ===")) return true;
                            if (burn_button()->isEnabled()) click_later(burn_button());
                            return false;
                          },
                          [] {}});
  script.steps.push_back({[&] { return finished() && logged("All Operation Finished"); },
                          [&] {
                            for (int row = 0; row < 2; ++row) {
                              EXPECT_EQ(cell(row, ids::kColStatus), "PASS") << row;
                              EXPECT_EQ(colour(row), kGreen) << row;
                              EXPECT_EQ(cell(row, ids::kColSerial), QString::asprintf("LINE-%04d", 7 + row)) << row;
                            }
                          }});
  burnbox::testing::SteppingBurner burner;
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// A finished batch with a port refused for want of a device set and a camera
// beyond the configured count: each row says its verdict in words, and each
// serial cell what its camera was given (none for a port that took none).
TEST_F(MultiWindowView, AFinishedBatchSaysEachRowsVerdictAndTheSerialItsCameraGot) {
  station(4, "");
  // Three take part; port 2's camera (family 'k') matches no device set.
  settings(
      "[SETTING]\nBIN=cam.bin\nMultiDeviceCount=3\nFindDeviceInSet=1\nDeviceSetCount=1\n"
      "[DEVICE]\nVID_1=1B40\nPID_1=C123\nBACKEND_1=AVC4130CA-QF56\nBIN_1=cam.bin\n"
      "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  burnbox::testing::SteppingBurner burner;
  Script script;
  script.steps = {
      {[&] { return find<QPushButton>(*view(), ids::kBurn)->isEnabled(); },
       [&] {
         // Before the batch the serials are predictions, marked as such.
         EXPECT_EQ(cell(0, ids::kColSerial), "next: LINE-0007");
         EXPECT_EQ(cell(2, ids::kColSerial), "next: LINE-0009");
         click_later(find<QPushButton>(*view(), ids::kBurn));
       }},
      {[&] { return finished() && logged("All Operation Finished"); },
       [&] {
         const char* verdicts[] = {"PASS", "FAIL", "PASS", "Left out"};
         const QColor colours[] = {kGreen, kRed, kGreen, QColor(255, 255, 255)};
         // Port 2 took no serial: port 3 received the one predicted for port 2.
         const char* serials[] = {"LINE-0007", "", "LINE-0008", ""};
         for (int row = 0; row < 4; ++row) {
           EXPECT_EQ(cell(row, ids::kColStatus), verdicts[row]) << row;
           EXPECT_EQ(colour(row), colours[row]) << row;
           EXPECT_EQ(cell(row, ids::kColSerial), serials[row]) << row;
         }
         EXPECT_TRUE(logged("Batch: 2 passed, 1 failed, 1 left out.")) << dialog_->log_text();
         screenshot(*view(), "multi-finished-verdicts");
       }},
  };
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

}  // namespace
}  // namespace burnbox::gui::testing
