#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "config/string_rule_set.h"
#include "toolconfig/device_set_list.h"
#include "ui/window.h"

// The "Tool Config" dialog: the operator's editor of the settings file. It
// reads every value when it opens and writes them all back on "SAVE", which
// checks the values, reports each bad one, and saves anyway; the result tells
// the caller whether every check passed (OK) or not (Cancel).
namespace burnbox::toolconfig {

inline constexpr std::string_view kToolVersion = "v2.0.3.3c";

class ToolConfigDialog : public ui::Controller {
 public:
  // Runs the string rule dialog on the caller's rules; replaceable for tests.
  using StringRuleRunner =
      std::function<void(ui::Window& parent, config::StringRuleSet& rules, const std::filesystem::path& settings_file)>;

  ToolConfigDialog(std::filesystem::path settings_file, config::StringRuleSet& rules);

  void on_init(ui::Window& window) override;
  void on_command(ui::Window& window, int control_id) override;

  void fill_from_settings(ui::Window& window);
  // Applies the enabling rules of one check box.
  void update_enabled_controls(ui::Window& window, int check_box_id);

  // The list's in-place editing, driven by the front end: the end of a cell
  // edit (no text when it was cancelled), and the Delete key with no editor
  // open.
  void end_cell_edit(ui::Window& window, int row, int column, const std::optional<std::string>& text);
  void delete_key(ui::Window& window);

  void set_string_rule_runner(StringRuleRunner runner) { run_string_rules_ = std::move(runner); }

 private:
  void browse(ui::Window& window, int button_id);
  void delete_selected(ui::Window& window);
  void selection_changed(ui::Window& window);
  void reset(ui::Window& window);
  void save(ui::Window& window);

  std::filesystem::path settings_file_;
  config::StringRuleSet& rules_;
  DeviceSetList sets_;
  StringRuleRunner run_string_rules_;
};

}  // namespace burnbox::toolconfig
