#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "gui/win32/wide_text.h"
#include "gui_win32/win32_fixture.h"
#include "single/dialog_ids.h"
#include "single/single_window_session.h"

namespace burnbox::gui::win32::testing {
namespace {

namespace ids = single::ids;

// The single-camera window on a bench, as its native dialog, driven through
// its controls with the window messages a driving program sends.
class SingleWindowDialog : public Win32GuiTest {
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
    const auto limit = std::chrono::steady_clock::now() + kScriptLimit;
    session.loop().set_timer(kWatchTimer, 20, [&] {
      if (closing) return;
      const bool not_made = window_not_made();
      if (not_made || dialog() == nullptr) {
        if (!not_made && std::chrono::steady_clock::now() <= limit) return;
        if (!not_made) ADD_FAILURE() << "the script stopped at step " << script.next << "; window not made";
        // No dialog to close: the window ends as its close button ends it.
        closing = true;
        close_dialog_over_window();
        session.request_close();
        return;
      }
      const bool late = std::chrono::steady_clock::now() > limit;
      if (!late && (dialog() == nullptr || !IsWindowVisible(dialog()))) return;
      if (late)
        ADD_FAILURE() << "the script stopped at step " << script.next << "; window "
                      << (IsWindowVisible(dialog()) ? "shown" : "hidden");
      if (!late) note_progress();
      if (late || script()) {
        closing = true;
        // A dialog still open ends first, then the window.
        close_dialog_over_window();
        PostMessageW(dialog(), WM_CLOSE, 0, 0);
      }
    });
    const int code = session.run();
    session.loop().kill_timer(kWatchTimer);
    session_ = nullptr;
    return code;
  }

  void close_dialog_over_window() const {
    if (DialogView* top = presenter->top_view(); top != nullptr && top->hwnd() != dialog()) {
      PostMessageW(top->hwnd(), WM_CLOSE, 0, 0);
    }
  }
  HWND dialog() const {
    DialogView* view = session_ == nullptr ? nullptr : presenter->view_of(session_->window());
    return view == nullptr ? nullptr : view->hwnd();
  }
  HWND item(int id) const { return GetDlgItem(dialog(), id); }
  std::string text(int id) const { return text_of(item(id)); }
  std::string verdict() const { return text(ids::kStatusPanel); }
  bool logged(const std::string& text) const { return log_.find(text) != std::string::npos; }
  void click(int id) const { SendMessageW(item(id), BM_CLICK, 0, 0); }
  void note_progress() {
    progress_seen_.insert(static_cast<int>(SendMessageW(item(ids::kProgress), PBM_GETPOS, 0, 0)));
  }
  bool download_enabled() const { return IsWindowEnabled(item(ids::kDownload)) != FALSE; }

  single::SingleWindowSession* session_ = nullptr;
  std::string log_;
  std::set<int> progress_seen_;
};

TEST_F(SingleWindowDialog, DownloadAllBurnsTheSelectedCameraAndShowsSuccess) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\nShowSN=1\n");
  std::string serial_before;
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected") && download_enabled(); },
       [&] {
         EXPECT_EQ(SendMessageW(item(ids::kCameraList), LB_GETCOUNT, 0, 0), 1);
         EXPECT_EQ(SendMessageW(item(ids::kCameraList), LB_GETCURSEL, 0, 0), 0);
         EXPECT_TRUE(text(ids::kImagePath).ends_with("SF.bin")) << text(ids::kImagePath);
         EXPECT_FALSE(text(ids::kFlashName).empty());
         EXPECT_EQ(text(ids::kFileVid), "1B40");
         EXPECT_TRUE(IsWindowVisible(item(ids::kCurSerial)));
         EXPECT_EQ(text(ids::kNewSerial), "SN0042");
         EXPECT_EQ(verdict(), "");
         serial_before = text(ids::kCurSerial);
         screenshot(dialog(), "single-camera-selected");
         click(ids::kDownload);
       }},
      {[&] { return verdict() == "Running" || verdict() == "Success"; },
       [&] { screenshot(dialog(), "single-mid-burn"); }},
      {[&] { return verdict() == "Success"; }, [&] { screenshot(dialog(), "single-success"); }},
      // The camera comes back with the image's strings and is selected again.
      // The log box has what the window logged.
      {[&] { return text(ids::kCurSerial) == "SN0042" && text(ids::kLog) == session_->window().text(ids::kLog); },
       [&] { EXPECT_NE(text(ids::kLog).find("Download complete."), std::string::npos); }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  EXPECT_NE(serial_before, "SN0042");
  EXPECT_TRUE(progress_seen_.count(0)) << log_;
  EXPECT_TRUE(progress_seen_.count(100)) << log_;
}

// A burn that fails shows "Fail"; the operator's next burn of the same
// camera, once the fault is gone, shows "Success" again.
TEST_F(SingleWindowDialog, FailingBurnShowsFailAndTheNextBurnSuccess) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\n");
  size_t back_from = 0;
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected") && download_enabled(); },
       [&] {
         sim({"fault", "--port", "1", "--drop-at", "40"});
         click(ids::kDownload);
       }},
      // Power comes back once the window has listed the cameras after the
      // job (Re-Work is enabled again at the end of that) and found none: a
      // camera back before that rebuild is the same camera, and keeps its Fail.
      {[&] {
         return verdict() == "Fail" && IsWindowEnabled(item(ids::kRework)) != FALSE &&
                SendMessageW(item(ids::kCameraList), LB_GETCOUNT, 0, 0) == 0;
       },
       [&] {
         screenshot(dialog(), "single-failure");
         back_from = log_.size();
         sim({"fault", "--port", "1", "--clear"});
       }},
      // The camera comes back (what the failed burn left in its flash) and
      // is selected again; the operator burns it once more.
      {[&] { return log_.find("USB Driver Connected", back_from) != std::string::npos && download_enabled(); },
       [&] { click(ids::kDownload); }},
      {[&] { return verdict() == "Success"; }, [] {}},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// "..." asks for an image with the window's caption and filter and loads
// the chosen one: its path and ids show in the window.
TEST_F(SingleWindowDialog, ChoosingAnImageLoadsIt) {
  plug(1, "k");
  const std::filesystem::path other = sample_image("other.bin");
  settings("[SETTING]\nBIN=missing.bin\n");
  prompter.choices.push_back(other.string());
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected"); },
       [&] {
         EXPECT_FALSE(download_enabled());
         click(ids::kChooseImage);
       }},
      {[&] { return download_enabled(); },
       [&] {
         ASSERT_EQ(prompter.dialogs.size(), 1u);
         EXPECT_NE(prompter.dialogs[0].filter.find("*.bin"), std::string::npos) << prompter.dialogs[0].filter;
         EXPECT_TRUE(text(ids::kImagePath).ends_with("other.bin")) << text(ids::kImagePath);
         EXPECT_EQ(text(ids::kFileVid), "1B40");
         EXPECT_EQ(text(ids::kFilePid), "C123");
       }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// Another program asks the running window through its window messages,
// from its own thread, while the window goes on: whether the camera matched
// and whether an image is loaded.
TEST_F(SingleWindowDialog, AnswersTheWindowMessagesOfADrivingProgram) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\n");
  std::atomic<int> matched{-1}, loaded{-1}, reserved{-1};
  std::thread asker;
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected") && download_enabled(); },
       [&] {
         asker = std::thread([&, hwnd = dialog()] {
           matched = static_cast<int>(SendMessageW(hwnd, WM_APP + 2, 0, 0));
           loaded = static_cast<int>(SendMessageW(hwnd, WM_APP + 3, 0, 0));
           reserved = static_cast<int>(SendMessageW(hwnd, WM_APP + 5, 0, 0));
         });
       }},
      {[&] { return reserved != -1; }, [] {}},
  };
  run(script);
  if (asker.joinable()) asker.join();
  EXPECT_EQ(script.next, script.steps.size()) << log_;
  EXPECT_EQ(matched, 1);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(reserved, 0);
}

// Enter and Esc never close the window or press its button; its close
// button does.
TEST_F(SingleWindowDialog, EnterAndEscAreSwallowed) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\n");
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected") && download_enabled(); },
       [&] {
         SetFocus(item(ids::kDownload));
         for (WPARAM key : {VK_RETURN, VK_ESCAPE}) PostMessageW(item(ids::kDownload), WM_KEYDOWN, key, 0);
         driver->dispatch_waiting();
         EXPECT_FALSE(session_->window().ended());
         EXPECT_EQ(verdict(), "");
         EXPECT_TRUE(download_enabled());
       }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// The log box shows the whole log, however long (an edit box keeps 32 K
// characters unless told otherwise), and stays at its last line. A long
// text goes in a part at a time on the window's turns: the box has it all
// soon after.
TEST_F(SingleWindowDialog, LongLogIsShownWholeAtItsEnd) {
  settings("[SETTING]\nBIN=SF.bin\n");
  std::string long_log;
  // A character of two bytes in every line: no part may end inside one.
  for (int i = 0; i < 3000; ++i) long_log += "line " + std::to_string(i) + " of a long log \xC2\xB5\r\n";
  std::string model;
  std::string expected;
  Script script;
  script.steps = {
      {[&] { return dialog() != nullptr; },
       [&] {
         session_->window().set_text(ids::kLog, session_->window().text(ids::kLog) + long_log);
         model = session_->window().text(ids::kLog);
         EXPECT_GT(model.size(), 32768u);
       }},
      // The window may log more meanwhile: the box has the long log first.
      {[&] { return text(ids::kLog).starts_with(model); },
       [&] {
         const auto lines = SendMessageW(item(ids::kLog), EM_GETLINECOUNT, 0, 0);
         const auto first = SendMessageW(item(ids::kLog), EM_GETFIRSTVISIBLELINE, 0, 0);
         EXPECT_GT(first, lines - 30) << "the box is not at its last line";
         // A line end split between two appends, and a bare line feed.
         const std::string now = session_->window().text(ids::kLog);
         session_->window().set_text(ids::kLog, now + "split\r");
         session_->window().set_text(ids::kLog, now + "split\r\nbare\nend\r\n");
         expected = now + "split\r\nbare\r\nend\r\n";
       }},
      {[&] { return text(ids::kLog).starts_with(expected); }, [] {}},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// "Config" opens Tool Config over the window, which waits disabled under
// it; a click on a device set's cell opens an editor there, Enter
// stores its text; closing the dialog gives the window back.
TEST_F(SingleWindowDialog, ToolConfigEditsADeviceSetInPlaceOverTheWindow) {
  plug(1, "k");
  sample_image("SF.bin");
  settings(
      "[SETTING]\nBIN=SF.bin\nShowSetting=1\nDeviceSetCount=1\n"
      "[DEVICE]\nBACKEND_1=AVC6120B-LQ64\nVID_1=1B40\nPID_1=C123\nBIN_1=SF.bin\n");
  constexpr int kDeviceList = 1086;
  constexpr int kVidColumn = 2;
  auto config = [&]() -> HWND {
    DialogView* top = presenter->top_view();
    return top != nullptr && top->hwnd() != dialog() && IsWindowVisible(top->hwnd()) ? top->hwnd() : nullptr;
  };
  auto list = [&] { return GetDlgItem(config(), kDeviceList); };
  auto editor = [&] { return FindWindowExW(list(), nullptr, L"Edit", nullptr); };
  auto vid_cell = [&] {
    wchar_t text[64] = {};
    LVITEMW item{};
    item.iSubItem = kVidColumn;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(list(), LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    return narrow(text);
  };
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected") && IsWindowVisible(item(ids::kConfig)); },
       [&] { PostMessageW(item(ids::kConfig), BM_CLICK, 0, 0); }},
      {[&] { return config() != nullptr; },
       [&] {
         EXPECT_TRUE(text_of(config()).starts_with("Tool Config")) << text_of(config());
         EXPECT_FALSE(IsWindowEnabled(dialog())) << "the window takes clicks under its dialog";
         EXPECT_EQ(vid_cell(), "1B40");
         // The list's notice of a click on the cell, as the list sends it
         // (a click made of mouse messages waits on the pointer's real state).
         NMITEMACTIVATE click{};
         click.hdr.hwndFrom = list();
         click.hdr.idFrom = kDeviceList;
         click.hdr.code = NM_CLICK;
         click.iItem = 0;
         click.iSubItem = kVidColumn;
         SendMessageW(config(), WM_NOTIFY, kDeviceList, reinterpret_cast<LPARAM>(&click));
       }},
      {[&] { return editor() != nullptr; },
       [&] {
         EXPECT_EQ(text_of(editor()), "1B40");
         SetWindowTextW(editor(), L"1B41");
         screenshot(config(), "tool-config-editing");
         PostMessageW(editor(), WM_KEYDOWN, VK_RETURN, 0);
       }},
      {[&] { return editor() == nullptr && vid_cell() == "1B41"; }, [&] { PostMessageW(config(), WM_CLOSE, 0, 0); }},
      {[&] { return presenter->top_view() != nullptr && presenter->top_view()->hwnd() == dialog(); },
       [&] { EXPECT_TRUE(IsWindowEnabled(dialog())); }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// "Custom Flash" opens the Custom SPI Flash dialog over the window.
TEST_F(SingleWindowDialog, CustomFlashOpensItsDialog) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\nEnableExtension=1\n");
  auto custom = [&]() -> HWND {
    DialogView* top = presenter->top_view();
    return top != nullptr && top->hwnd() != dialog() && IsWindowVisible(top->hwnd()) ? top->hwnd() : nullptr;
  };
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected") && IsWindowVisible(item(ids::kCustomFlash)); },
       [&] { PostMessageW(item(ids::kCustomFlash), BM_CLICK, 0, 0); }},
      {[&] { return custom() != nullptr; },
       [&] {
         EXPECT_TRUE(text_of(custom()).starts_with("Custom SPI Flash")) << text_of(custom());
         screenshot(custom(), "custom-flash");
         PostMessageW(custom(), WM_CLOSE, 0, 0);
       }},
      {[&] { return custom() == nullptr; }, [&] { EXPECT_TRUE(IsWindowEnabled(dialog())); }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// "String Rules" opens the String Rule dialog over the window.
TEST_F(SingleWindowDialog, StringRulesOpensItsDialog) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\n[STRING]\nShowStringRule=1\niSBurn=1\niSBurnRuleType=1\n");
  env.write_file("home/iSerialNumber.txt", "LINE-****\r\nLINE-0007\r\n");
  auto rules = [&]() -> HWND {
    DialogView* top = presenter->top_view();
    return top != nullptr && top->hwnd() != dialog() && IsWindowVisible(top->hwnd()) ? top->hwnd() : nullptr;
  };
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected") && IsWindowVisible(item(ids::kStringRules)); },
       [&] { PostMessageW(item(ids::kStringRules), BM_CLICK, 0, 0); }},
      {[&] { return rules() != nullptr; },
       [&] {
         EXPECT_TRUE(text_of(rules()).starts_with("String Rule")) << text_of(rules());
         screenshot(rules(), "string-rule");
         PostMessageW(rules(), WM_CLOSE, 0, 0);
       }},
      {[&] { return rules() == nullptr; }, [&] { EXPECT_TRUE(IsWindowEnabled(dialog())); }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

// After a burn the camera's picture shows, in the window's frame in place
// of the log or in a pop-up window of its own: frames arrive while the
// preview runs, and stop with it; the frame then gives the log back.
struct PreviewMode {
  const char* name;
  const char* settings;
  bool popup;
};

class SingleWindowPreview : public SingleWindowDialog, public ::testing::WithParamInterface<PreviewMode> {};

TEST_P(SingleWindowPreview, FramesArriveWhileThePreviewRunsAndStopWithIt) {
  plug(1, "k");
  sample_image("SF.bin");
  // 100 s of preview, one second at the tests' time scale: time for frames
  // on a slow machine.
  settings(std::string("[SETTING]\nBIN=SF.bin\n[PREVIEW]\nPreview=1\nPreviewTime=100\n") + GetParam().settings);
  const bool popup = GetParam().popup;
  auto frames = [&] {
    const DialogView* view = presenter->view_of(session_->window());
    return view != nullptr && view->previews() != nullptr ? view->previews()->frames_shown(0) : 0;
  };
  auto picture_window = [&]() -> HWND {
    if (!popup) return item(ids::kPreviewFrame);
    return presenter->view_of(session_->window())->previews()->popup(0);
  };
  auto shown = [&] { return picture_window() != nullptr && IsWindowVisible(picture_window()) != FALSE; };
  uint64_t frames_at_end = 0;
  int ticks_after_end = 0;
  Script script;
  script.steps = {
      {[&] { return logged("USB Driver Connected") && download_enabled(); },
       [&] {
         EXPECT_FALSE(IsWindowVisible(item(ids::kPreviewFrame)));
         click(ids::kDownload);
       }},
      {[&] { return frames() >= 3 && shown(); },
       [&] {
         EXPECT_TRUE(session_->dialog().preview()->running());
         EXPECT_EQ(IsWindowVisible(item(ids::kLog)) != FALSE, popup) << "the frame takes the log's place";
         EXPECT_EQ(IsWindowVisible(item(ids::kPreviewFrame)) != FALSE, !popup);
         if (popup) {
           EXPECT_EQ(text_of(picture_window()), "Camera NO. 01");
         }
         screenshot(dialog(), popup ? "single-previewed-popup-window" : "single-previewed");
         if (popup) screenshot(picture_window(), "single-preview-popup");
       }},
      // The pop-up window goes once the window has heard of the stop.
      {[&] { return logged("Preview finished.") && !(popup && shown()); },
       [&] {
         frames_at_end = frames();
         EXPECT_FALSE(session_->dialog().preview()->running());
         EXPECT_TRUE(IsWindowVisible(item(ids::kLog)));
         EXPECT_FALSE(IsWindowVisible(item(ids::kPreviewFrame))) << "the frame covers the log";
         EXPECT_EQ(verdict(), "Success");
       }},
      // Fifty more looks of the watch: no picture arrives after the stop.
      {[&] { return ++ticks_after_end >= 50; }, [&] { EXPECT_EQ(frames(), frames_at_end); }},
  };
  run(script);
  EXPECT_EQ(script.next, script.steps.size()) << log_;
}

INSTANTIATE_TEST_SUITE_P(Modes, SingleWindowPreview,
                         ::testing::Values(PreviewMode{"Embedded", "", false},
                                           PreviewMode{"Popup", "PreviewPopup=1\nPreviewWidth=320\nPreviewHeight=240\n",
                                                       true}),
                         [](const ::testing::TestParamInfo<PreviewMode>& mode) { return mode.param.name; });

}  // namespace
}  // namespace burnbox::gui::win32::testing
