/*
 * Takes the instance lock before reading any settings, then applies the maker ids before either
 * window runs. The lock is a member, so it outlives the window call.
 */
#include "single/app.h"

#include "config/settings_file.h"
#include "config/start_up_settings.h"
#include "platform/key_state.h"

namespace burnbox::single {

App::App(std::vector<std::string> args, Windows windows, ui::Prompter& prompter)
    : args_(std::move(args)), windows_(std::move(windows)), prompter_(prompter) {}

bool App::refuse_second_instance() {
  prompter_.message_box({kAnotherInstanceText, "Error", ui::MessageIcon::kError, ui::MessageButtons::kOk});
  return true;
}

int App::run() {
  instance_lock_ = std::make_unique<platform::InstanceLock>();
  const bool another_runs = instance_lock_->another_instance_runs();

  const config::SettingsFile settings = config::find_settings_file(config::SettingsReader::kStartUp);
  config::apply_maker_ids(settings);
  if (config::read_multiple_mode(settings) != 0) {
    // Multi-camera mode is decided before the command line is parsed, so neither Shift nor a
    // switch lets a second instance in here.
    if (another_runs && refuse_second_instance()) return kExitAnotherInstance;
    return windows_.run_multi();
  }

  const CommandLineSwitches info = parse_command_line(args_);
  const bool second_allowed = platform::key_held(platform::Key::kShift) || allows_second_instance(info);
  // The dialog call stands last so that it appears only when the instance is really refused.
  if (another_runs && !second_allowed && refuse_second_instance()) return kExitAnotherInstance;
  return windows_.run_single(switches_from(info));
}

}  // namespace burnbox::single
