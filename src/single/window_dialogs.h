#pragma once

#include <filesystem>
#include <functional>

#include "config/settings_file.h"
#include "config/window_settings.h"
#include "single/window_camera.h"
#include "single/window_sequence.h"
#include "ui/window.h"

namespace burnbox::single {

// The dialogs the single-camera window opens on its settings (Tool Config,
// String Rule, the settings file in an editor) and on its camera (Custom
// Flash), and the string-only check box the string rules enable.
class WindowDialogs {
 public:
  // What the dialogs use of the window.
  struct Window {
    // The settings file changed: the window reads it again and selects its
    // camera anew.
    std::function<void()> settings_changed;
    // The string rules changed: the selected camera is read anew.
    std::function<void()> rules_changed;
    std::function<WindowCamera*()> selected;
  };

  WindowDialogs(Window window, const config::SettingsFile& settings_file, config::SingleWindowSettings& settings,
                const std::filesystem::path& program_folder, WindowSequence& sequence)
      : window_(std::move(window)),
        settings_file_(settings_file),
        settings_(settings),
        program_folder_(program_folder),
        sequence_(sequence) {}

  void attach(ui::Window& view) { view_ = &view; }

  void open_config();
  void open_string_rules();
  void toggle_string_only();
  void open_custom_flash();
  // Shows the settings file's path and opens it in an editor, waited for
  // beside the window.
  void open_settings_file();

 private:
  int run(ui::Controller& dialog);

  Window window_;
  const config::SettingsFile& settings_file_;
  config::SingleWindowSettings& settings_;
  const std::filesystem::path& program_folder_;
  WindowSequence& sequence_;
  ui::Window* view_ = nullptr;
};

}  // namespace burnbox::single
