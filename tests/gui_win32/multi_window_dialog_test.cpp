#include <gtest/gtest.h>

#include "gui/win32/wide_text.h"
#include "gui_win32/win32_fixture.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_setting_dialog.h"
#include "multi/port_state.h"
#include "platform/port_memory_store.h"
#include "support/remembered_ports.h"
#include "support/stepping_burner.h"

namespace burnbox::gui::win32::testing {
namespace {

namespace ids = multi::ids;
namespace hub_ids = multi::identify_hub_ids;

constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(200, 200, 200);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// The multi-camera window on a bench, as its native dialog, driven through
// its controls.
class MultiWindowDialog : public Win32GuiTest {
 protected:
  // Runs the window until `script` has run its last step, then closes it
  // (and a dialog still open over it) as the operator would.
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
    const auto limit = std::chrono::steady_clock::now() + kScriptLimit;
    loop.set_timer(kWatchTimer, 20, [&] {
      if (closing_) return;
      const bool late = std::chrono::steady_clock::now() > limit;
      const bool not_made = window_not_made() || (late && hwnd() == nullptr);
      if (!late && !not_made && (hwnd() == nullptr || !IsWindowVisible(hwnd()))) return;
      if (late) ADD_FAILURE() << "the script stopped at step " << script.next << (not_made ? "; window not made" : "");
      if (!late && !not_made && !script()) return;
      closing_ = true;
      if (DialogView* top = presenter->top_view(); top != nullptr && top->hwnd() != hwnd()) {
        PostMessageW(top->hwnd(), WM_CLOSE, 0, 0);
      }
      // Without its dialog, the window ends as its close button ends it.
      if (hwnd() == nullptr) {
        dialog.on_close(window);
      } else {
        PostMessageW(hwnd(), WM_CLOSE, 0, 0);
      }
    });
    window.run_modal(dialog);
    loop.kill_timer(kWatchTimer);
    log_ = dialog.log_text();
    dialog_ = nullptr;
    window_ = nullptr;
  }

  HWND hwnd() const {
    DialogView* view = window_ == nullptr ? nullptr : presenter->view_of(*window_);
    return view == nullptr ? nullptr : view->hwnd();
  }
  // The Port Setting dialog while it is open over the window.
  HWND port_setting() const {
    DialogView* top = presenter->top_view();
    return top != nullptr && top->hwnd() != hwnd() ? top->hwnd() : nullptr;
  }
  static std::string cell(HWND list, int row, int column) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return narrow(text);
  }
  std::string cell(int row, int column) const { return cell(GetDlgItem(hwnd(), ids::kPortList), row, column); }
  // The colour drawn at the right end of a row's first cell, away from its
  // text: the row's background.
  COLORREF drawn_colour(int row) const {
    HWND list = GetDlgItem(hwnd(), ids::kPortList);
    UpdateWindow(list);
    RECT cell{};
    cell.top = ids::kColStat;
    cell.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
    HDC dc = GetDC(list);
    const COLORREF colour = GetPixel(dc, cell.right - 4, (cell.top + cell.bottom) / 2);
    ReleaseDC(list, dc);
    return colour;
  }
  bool finished() const { return dialog_->mode() == multi::kModeFinished && !dialog_->burning(); }
  bool logged(const std::string& text) const { return dialog_->log_text().find(text) != std::string::npos; }
  // A click that opens a dialog runs the loop again: it happens once the
  // watch has returned.
  static void click_later(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

  // Cameras on hub1's ports 1..count holding the sample image, remembered
  // in port order.
  void station(int count, const std::string& more_settings = "") {
    const std::filesystem::path image = sample_image("cam.bin");
    open_port();  // a new bench
    for (int p = 1; p <= count; ++p) {
      sim({"plug", "--port", std::to_string(p), "--family", p % 2 == 1 ? "h" : "k", "--image", image.string()});
    }
    std::unique_ptr<device::DevicePort> port = open_port();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(burnbox::testing::remember_ports_in_order(*port));
    env.write_file("home/iSerialNumber.txt", "LINE-****\r\nLINE-0007\r\n");
    settings("[SETTING]\nBIN=cam.bin\nVerifyFW=1\nMultiDeviceCount=" + std::to_string(count) +
             "\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n" + more_settings);
  }
  uint64_t frames_shown(int row) const {
    const DialogView* view = window_ == nullptr ? nullptr : presenter->view_of(*window_);
    return view != nullptr && view->previews() != nullptr ? view->previews()->frames_shown(row) : 0;
  }

  multi::MultiWindow* dialog_ = nullptr;
  ui::Window* window_ = nullptr;
  bool closing_ = false;
  std::string log_;
};

// Every row is drawn in the colour of its verdict: green for the ports that
// passed, red for the one whose flash read back wrong.
TEST_F(MultiWindowDialog, EveryRowIsDrawnInItsVerdictColour) {
  station(3);
  burnbox::testing::SteppingBurner burner;
  burner.before_verify = burnbox::testing::spoil_flash_of_port(2);
  bool burning_seen = false;
  Script script;
  script.steps = {
      {[&] { return IsWindowEnabled(GetDlgItem(hwnd(), ids::kBurn)) && cell(2, ids::kColStatus) == "Ready"; },
       [&] {
         for (int row = 0; row < 3; ++row) {
           EXPECT_EQ(cell(row, ids::kColSerial), "next: LINE-" + std::string(row == 0   ? "0007"
                                                                             : row == 1 ? "0008"
                                                                                        : "0009"));
           EXPECT_EQ(drawn_colour(row), kGrey) << row;
         }
         screenshot(hwnd(), "multi-ready");
         click_later(GetDlgItem(hwnd(), ids::kBurn));
       }},
      // A port being written is drawn yellow (a fast batch may be over first).
      {[&] {
         for (int row = 0; row < 3; ++row) {
           if (drawn_colour(row) == kYellow) return true;
         }
         return finished();
       },
       [&] {
         burning_seen = true;
         screenshot(hwnd(), "multi-burning");
       }},
      // The log box has what the window logged.
      {[&] {
         return finished() && logged("All Operation Finished") &&
                text_of(GetDlgItem(hwnd(), ids::kLog)) == narrow(with_crlf(dialog_->log_text()));
       },
       [&] {
         for (int row = 0; row < 3; ++row) {
           EXPECT_EQ(cell(row, ids::kColStatus), row == 2 ? "FAIL" : "PASS") << row;
           EXPECT_EQ(drawn_colour(row), row == 2 ? kRed : kGreen) << row;
         }
         screenshot(hwnd(), "multi-finished");
       }},
  };
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  EXPECT_TRUE(burning_seen);
}

// The camera count, drawn by the front end, is also its control's text: a
// program that drives the window reads the count shown.
TEST_F(MultiWindowDialog, CameraCountIsTheTextOfItsControl) {
  station(2);
  burnbox::testing::SteppingBurner burner;
  Script script;
  script.steps = {
      {[&] { return cell(1, ids::kColStatus) == "Ready"; },
       [&] { EXPECT_EQ(text_of(GetDlgItem(hwnd(), ids::kCameraCount)), "02/02"); }},
  };
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// After the burn each port's camera shows in its tile: frames arrive while
// its preview runs, and stop with it, leaving the tile's verdict.
TEST_F(MultiWindowDialog, PreviewTilesShowEachCameraThenItsVerdict) {
  // 100 s of preview, one second at the tests' time scale.
  station(2, "[PREVIEW]\nPreview=1\nPreviewTime=100\n");
  burnbox::testing::SteppingBurner burner;
  uint64_t frames_at_end[2] = {};
  int ticks_after_end = 0;
  auto running = [&](int row) { return dialog_->preview(row) != nullptr && dialog_->preview(row)->running(); };
  Script script;
  script.steps = {
      {[&] { return IsWindowEnabled(GetDlgItem(hwnd(), ids::kBurn)) && cell(1, ids::kColStatus) == "Ready"; },
       [&] {
         EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd(), ids::kPreviewArea)));
         click_later(GetDlgItem(hwnd(), ids::kBurn));
       }},
      {[&] { return running(0) && frames_shown(0) >= 3; }, [&] { screenshot(hwnd(), "multi-preview"); }},
      {[&] { return finished() && logged("All Operation Finished"); },
       [&] {
         for (int row = 0; row < 2; ++row) {
           EXPECT_FALSE(running(row)) << row;
           EXPECT_GT(frames_shown(row), 0u) << row;
           ASSERT_TRUE(dialog_->preview(row)->verdict().has_value()) << row;
           EXPECT_EQ(dialog_->preview(row)->verdict()->text, "No. " + std::to_string(row + 1) + " OK");
           frames_at_end[row] = frames_shown(row);
         }
         screenshot(hwnd(), "multi-preview-finished");
       }},
      // Fifty more looks of the watch: no picture arrives after the stops.
      {[&] { return ++ticks_after_end >= 50; },
       [&] {
         for (int row = 0; row < 2; ++row) EXPECT_EQ(frames_shown(row), frames_at_end[row]) << row;
       }},
  };
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// Port Setting opens over the window, which waits disabled: the ports are
// learned as the cameras arrive in turn, and OK gives the window back with
// the ports it learned.
TEST_F(MultiWindowDialog, PortSettingLearnsPortsOverTheWindow) {
  sample_image("cam.bin");
  settings("[SETTING]\nBIN=cam.bin\nMultiDeviceCount=2\nShowSetting=1\n");
  open_port();  // an empty bench
  auto message = [&] { return text_of(GetDlgItem(port_setting(), hub_ids::kMessage)); };
  auto hub_cell = [&](int row, int column) {
    return cell(GetDlgItem(port_setting(), hub_ids::kPortList), row, column);
  };
  Script script;
  script.steps = {
      {[&] { return true; }, [&] { click_later(GetDlgItem(hwnd(), ids::kPortSetting)); }},
      {[&] { return port_setting() != nullptr && IsWindowVisible(port_setting()); },
       [&] {
         EXPECT_EQ(text_of(port_setting()), "Port Setting");
         EXPECT_FALSE(IsWindowEnabled(hwnd())) << "the window takes clicks under its dialog";
         EXPECT_EQ(message(), "Please use the same camera plug in!");
         EXPECT_EQ(hub_cell(0, 0), "01 =>");
         plug(1);
       }},
      {[&] { return message() == "Port 01 remember!  (plug-out and plug-in port 2)"; },
       [&] {
         EXPECT_EQ(hub_cell(0, 2), "1");
         plug(2);
       }},
      {[&] { return message() == "Port 02 remember!  (plug-out and plug-in port 3)"; },
       [&] {
         screenshot(port_setting(), "multi-port-setting");
         click_later(GetDlgItem(port_setting(), IDOK));
       }},
      {[&] { return port_setting() == nullptr && cell(1, ids::kColStatus) == "Ready"; },
       [&] {
         EXPECT_TRUE(IsWindowEnabled(hwnd()));
         EXPECT_EQ(platform::PortMemoryStore().load().size(), 2u);
       }},
  };
  burnbox::testing::SteppingBurner burner;
  run(burner, script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

}  // namespace
}  // namespace burnbox::gui::win32::testing
