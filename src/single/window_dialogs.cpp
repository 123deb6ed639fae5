#include "single/window_dialogs.h"

#include "config/settings_access.h"
#include "definitions/custom_flash_dialog.h"
#include "platform/editor.h"
#include "rules/string_rule_dialog.h"
#include "single/dialog_ids.h"
#include "toolconfig/tool_config_dialog.h"

namespace burnbox::single {

int WindowDialogs::run(ui::Controller& dialog) {
  ui::Window child(view_->loop(), view_->prompter());
  return child.run_modal(dialog);
}

void WindowDialogs::open_config() {
  toolconfig::ToolConfigDialog dialog(settings_file_.path, settings_.strings);
  if (run(dialog) != ui::IDOK) return;
  window_.settings_changed();
}

void WindowDialogs::open_string_rules() {
  rules::StringRuleDialog dialog(settings_.strings, settings_file_.path);
  const int result = run(dialog);
  const config::StringRuleSet& s = settings_.strings;
  const bool any = config::rewrites_string(s[config::StringKind::kSerialNumber]) ||
                   config::rewrites_string(s[config::StringKind::kManufacturer]) ||
                   config::rewrites_string(s[config::StringKind::kProduct]);
  view_->set_enabled(ids::kStringOnly, any);
  if (!any) {
    view_->set_checked(ids::kStringOnly, false);
    settings_.burn.download_string_only = 0;
    config::write_flag(settings_file_.path, config::keys::DownloadStringOnly, false);
  }
  if (result == ui::IDOK) window_.rules_changed();
}

void WindowDialogs::toggle_string_only() {
  const bool on = view_->checked(ids::kStringOnly);
  settings_.burn.download_string_only = on ? 1 : 0;
  config::write_flag(settings_file_.path, config::keys::DownloadStringOnly, on);
}

void WindowDialogs::open_custom_flash() {
  WindowCamera* cam = window_.selected();
  if (cam != nullptr && cam->opened()) {
    flash::XuLink& link = cam->link();
    definitions::CustomFlashDialog dialog(&link, program_folder_);
    run(dialog);
  } else {
    definitions::CustomFlashDialog dialog(nullptr, program_folder_);
    run(dialog);
  }
}

void WindowDialogs::open_settings_file() {
  view_->message_box(settings_file_.path.string(), "", ui::MessageIcon::kNone);
  // The editor is waited for beside the window; what the operator does
  // meanwhile follows once it has closed.
  sequence_.after_work([this, file = settings_file_.path]() -> WindowSequence::Step {
    platform::EditorOutcome outcome = platform::open_in_editor(file);
    return [this, outcome] {
      if (outcome.kind == platform::EditorOutcome::Kind::kFailed) {
        view_->message_box(outcome.error, "Error", ui::MessageIcon::kError);
        return;
      }
      view_->message_box("ok", "", ui::MessageIcon::kNone);
    };
  });
}

}  // namespace burnbox::single
