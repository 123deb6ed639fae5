#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "config/window_settings.h"
#include "flash/flash_type.h"
#include "single/window_camera.h"
#include "ui/window.h"

namespace burnbox::single {

// The Dump, Erase and LED buttons of the single-camera window. The dump
// and the erase run beside the window, which leaves the camera to them
// until they are over.
class WindowFlashCommands {
 public:
  // What the commands use of the window.
  struct Window {
    // A line for the log box, from any thread.
    std::function<void(const std::string&)> log;
    std::function<void()> show_log;
    std::function<void(int)> show_status;
    std::function<void()> clear_verdict;
    // The file to dump into was chosen: the panel forgets the last job's state.
    std::function<void()> dump_chosen;
    // The selected camera, or a camera opened for the selected row when
    // none is selected.
    std::function<WindowCamera&()> camera_for_dump;
    std::function<WindowCamera*()> selected;
    std::function<bool()> idle;
    // The flash type the window detected, and the one the last job settled on.
    std::function<flash::FlashType()> flash_type;
    std::function<flash::FlashType()> job_flash_type;
    // A dump or erase is over (on the window's thread).
    std::function<void()> work_over;
    // Plugging leaves the cameras alone while it is set.
    std::atomic<bool>& busy;
  };

  WindowFlashCommands(Window window, const config::SingleWindowSettings& settings);
  ~WindowFlashCommands();
  WindowFlashCommands(const WindowFlashCommands&) = delete;
  WindowFlashCommands& operator=(const WindowFlashCommands&) = delete;

  void attach(ui::Window& view, std::weak_ptr<bool> alive);

  // Asks for a file and reads the camera's whole flash into it.
  void dump();
  void erase();
  void set_leds(bool on);
  // A dump or erase runs.
  bool running() const { return running_; }
  void join();

  static void write_leds(WindowCamera& cam, bool on);
  // Reads the whole flash; a camera with two banks is read bank by bank.
  static bool read_whole_flash(WindowCamera& cam, std::span<uint8_t> buffer, flash::FlashType type);

 private:
  void dump_to_file(WindowCamera& cam, flash::FlashType type, const std::string& path);
  // Runs `then` on the window's thread while the window exists.
  void post(std::function<void()> then);

  Window window_;
  const config::SingleWindowSettings& settings_;
  ui::Window* view_ = nullptr;
  std::weak_ptr<bool> alive_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::vector<uint8_t> buffer_;
};

}  // namespace burnbox::single
