/*
 * Gives each GUI test a loop driver and a presenter, and optionally measures how long the window
 * thread stalls. A test hands every window's loop to attach(), which installs both and, when
 * measuring is on, starts the meter or stores the previous window's result before restarting it.
 * TearDown stores the last result, destroys the meter and reports before the base class is torn
 * down. The free functions stand apart from that state: they test whether the desktop can make
 * windows, read a control's text and save a window as a bitmap.
 */
#include "gui_win32/win32_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gui/win32/wide_text.h"

namespace burnbox::gui::win32::testing {

Win32GuiTest::Win32GuiTest()
    : driver(std::make_unique<Win32LoopDriver>()), presenter(std::make_unique<Win32Presenter>()) {
  // The filter looks the presenter up through the fixture at each message. Members die in reverse
  // order, so the presenter goes before the driver, and the driver must not filter a message after
  // that.
  driver->set_filter([this](MSG& message) { return presenter->pre_translate(message); });
}

Win32GuiTest::~Win32GuiTest() = default;

namespace {

// Where the measured stalls go: nothing unless BURNBOX_WINDOW_STALLS is set.
const char* stall_report() {
  const char* report = std::getenv("BURNBOX_WINDOW_STALLS");
  // An empty value counts as unset, so callers see either null or a usable target.
  return report == nullptr || *report == '\0' ? nullptr : report;
}

}  // namespace

void Win32GuiTest::attach(ui::EventLoop& loop) {
  loop.set_driver(driver.get());
  loop.set_presenter(presenter.get());
  if (stall_report() == nullptr) return;
  // The first window has no earlier result to store, and the new meter starts timing by itself.
  // With three windows, the second and third attach() store one result each and TearDown stores
  // the third.
  if (!stall_meter_) {
    stall_meter_ = std::make_unique<WindowStallMeter>();
    return;
  }
  // Must precede restart(), which clears the figures keep_stall() reads.
  keep_stall();
  stall_meter_->restart();
}

void Win32GuiTest::SetUp() {
  BenchStationTest::SetUp();
  // The fatal failure makes GoogleTest skip the test body, but TearDown still runs, with
  // stall_meter_ null.
  if (const std::string problem = desktop_problem(); !problem.empty()) GTEST_FAIL() << problem;
}

// Keeps returning true while the presenter holds a failure, but records that failure once per
// test, so a polling loop can call it freely.
bool Win32GuiTest::window_not_made() {
  if (presenter->failure().empty()) return false;
  if (!not_made_reported_) ADD_FAILURE() << "a window of the test was not made: " << presenter->failure();
  not_made_reported_ = true;
  return true;
}

void Win32GuiTest::TearDown() {
  // The order matters: the result is read while the meter lives, and the meter's thread has ended
  // before the report is written.
  if (stall_meter_) keep_stall();
  stall_meter_.reset();
  report_stalls();
  BenchStationTest::TearDown();
}

void Win32GuiTest::keep_stall() {
  char line[96];
  std::snprintf(line, sizeof line, "%.1f ms, ending %.2f s after the window's start", stall_meter_->longest_ms(),
                stall_meter_->longest_ended_s());
  std::string stall = line;
  const std::vector<std::string> frames = stall_meter_->frame_stalls();
  stall += frames.empty() ? "; none of a frame (16 ms) or longer" : "; of a frame or longer:";
  for (const std::string& frame : frames) stall += " " + frame;
  stalls_.push_back(stall);
}

// A measure, never a check: the figures depend on the machine's load.
void Win32GuiTest::report_stalls() {
  // Results exist only if attach() found the variable set, so this return also keeps a null
  // stall_report() out of the std::string below.
  if (stalls_.empty()) return;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  const std::string report = stall_report();
  std::ofstream out;
  // Append mode lets successive tests add to one file. For "-" the stream stays closed and the
  // lines go to standard output alone.
  if (report != "-") out.open(report, std::ios::app);
  for (const std::string& stall : stalls_) {
    std::printf("window thread's longest stall in %s: %s\n", name.c_str(), stall.c_str());
    if (out.is_open()) out << name << '\t' << stall << '\n';
  }
  if (report != "-" && !out) ADD_FAILURE() << "cannot write the stall report " << report;
}

std::filesystem::path Win32GuiTest::sample_image(const std::string& name) {
  const std::filesystem::path out = env.home() / name;
  std::error_code error;
  // Overwriting lets a test ask for the same name twice. A failed copy marks the test failed, but
  // the path is still returned.
  std::filesystem::copy_file(BURNBOX_WIN32_TEST_IMAGE, out, std::filesystem::copy_options::overwrite_existing, error);
  EXPECT_FALSE(error) << BURNBOX_WIN32_TEST_IMAGE << ": " << error.message();
  return out;
}

std::string desktop_problem() {
  // Cleared first so that an error left by an earlier call is not reported as the cause.
  SetLastError(0);
  // STATIC is a system class, so nothing needs registering, and without WS_VISIBLE the probe is
  // not shown.
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (probe != nullptr) {
    DestroyWindow(probe);
    return {};
  }
  const DWORD error = GetLastError();
  return "no window can be made on this desktop" + (error != 0 ? " (error " + std::to_string(error) + ")" : "") +
         ": the wine session's desktop has no display; run the test through scripts/windows-gui-run.sh, which "
         "gives it a session of its own on a display";
}

std::string text_of(HWND control) {
  // The extra character is room for the ending NUL, which the size given to GetWindowTextW
  // includes. For "OK" the buffer holds 3, the call returns 2, and the resize drops the NUL.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return narrow(text);
}

void screenshot(HWND hwnd, const std::string& name) {
  const char* folder = std::getenv("BURNBOX_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0' || hwnd == nullptr) return;
  // Paints the window, its children and its frame before returning, so the copy below does not
  // catch stale content.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  RECT frame{};
  GetWindowRect(hwnd, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // The window DC starts at the frame's corner, matching the size from GetWindowRect; a client DC
  // would leave the frame out.
  HDC window_dc = GetWindowDC(hwnd);
  HDC memory_dc = CreateCompatibleDC(window_dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up rows, as a .bmp file keeps them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory_dc, bitmap);
  BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY);
  // GDI may batch drawing calls; the copy has to be finished before the pixels are touched
  // directly.
  GdiFlush();
  // Rows of 32-bit pixels need no padding, so 300 by 200 gives 240000 bytes.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // GDI leaves the fourth byte of most pixels 0, which a viewer would take
  // for transparency.
  for (size_t at = 3; at < bytes; at += 4) static_cast<uint8_t*>(bits)[at] = 0xFF;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // The two headers take 14 + 40 = 54 bytes, and the pixels follow at once.
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + bytes);
  std::ofstream out(std::filesystem::path(folder) / (name + ".bmp"), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), static_cast<std::streamsize>(bytes));
  // The bitmap must be out of the DC before it is deleted, and its pixels go with it, so this
  // comes after the write.
  SelectObject(memory_dc, old);
  DeleteObject(bitmap);
  DeleteDC(memory_dc);
  ReleaseDC(hwnd, window_dc);
}

}  // namespace burnbox::gui::win32::testing
