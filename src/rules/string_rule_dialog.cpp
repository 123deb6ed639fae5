#include "rules/string_rule_dialog.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "config/settings_changes.h"
#include "rules/rule_file.h"
#include "rules/rule_file_lock.h"
#include "rules/rule_preview.h"

namespace burnbox::rules {

namespace {

using config::RuleType;
using config::StringKind;
using ui::MessageButtons;
using ui::MessageIcon;
using ui::Window;
namespace ids = string_rule_ids;

// The caption of the dialog's own notices.
constexpr std::string_view kApplicationTitle = "Burnbox";
// Also the number of steps a counter must have left to be accepted, since one failing step makes
// the group invalid.
constexpr int kPreviewCount = 10;

struct Caption {
  int id;
  std::string_view text;
};

// Each kind's text appears twice, once for its group box and once for its enable box; the ids must
// match kStringRuleGroups.
constexpr Caption kCaptions[] = {
    {1124, "iManufacturer String"},
    {1140, "iManufacturer String"},
    {1125, "iProduct String"},
    {1141, "iProduct String"},
    {1126, "iSerialNumber String"},
    {1142, "iSerialNumber String"},
    {ids::kOk, "OK"},
    {ids::kCancel, "Cancel"},
    {ids::kSwap, "Swap iManufacturer and iSerialNumber"},
};

// The enumerators serve as indexes into previews_, so their values must stay within 0 to 2.
size_t index_of(StringKind kind) { return static_cast<size_t>(kind); }

void error_box(Window& window, const std::string& text) {
  window.message_box(text, "Error", MessageIcon::kError, MessageButtons::kOk);
}

// The 8-bit text a rule file holds. A character outside ISO-8859-1, or white
// space (which would split the token in the file), is refused with a message.
std::optional<std::string> rule_text(Window& window, const std::string& text) {
  std::string bad;
  std::optional<std::string> bytes = utf8_to_latin1(text, &bad);
  if (!bytes) {
    error_box(window, "The character \"" + bad + "\" cannot be stored in a rule file.");
    return std::nullopt;
  }
  if (bytes->find_first_of(" \t\r\n\v\f") != std::string::npos) {
    error_box(window, "A marker or string cannot contain spaces.");
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

// Keeps a reference to the caller's rule set, which must therefore outlive the dialog.
StringRuleDialog::StringRuleDialog(config::StringRuleSet& rules, std::filesystem::path settings_file)
    : rules_(rules), settings_file_(std::move(settings_file)) {}

void StringRuleDialog::on_init(Window& window) {
  for (const Caption& caption : kCaptions) window.set_text(caption.id, std::string(caption.text));
  window.set_enabled(ids::kOk, false);
  for (const StringRuleGroupIds& group : kStringRuleGroups) {
    bool hex = rules_[group.kind].rule_type == RuleType::kHex;
    window.set_checked(group.hex, hex);
    window.set_checked(group.decimal, !hex);
  }
  window.set_checked(ids::kSwap, rules_.swap_imis != 0);
  window.set_visible(ids::kSwap, false);
  for (const StringRuleGroupIds& group : kStringRuleGroups) load_rule_file(window, group);
  for (const StringRuleGroupIds& group : kStringRuleGroups) {
    window.set_checked(group.burn_check, config::rewrites_string(rules_[group.kind]));
    window.set_checked(group.auto_plus, rules_[group.kind].auto_plus != 0);
  }
  initialised_ = true;
  for (const StringRuleGroupIds& group : kStringRuleGroups)
    previews_[index_of(group.kind)] = check_lengths(window, group);
  update_ok(window);
  for (const StringRuleGroupIds& group : kStringRuleGroups) enable_group(window, group);
}

void StringRuleDialog::on_command(Window& window, int id) {
  if (id == ids::kOk) return save(window);
  if (id == ids::kCancel) return window.end_dialog(ui::IDCANCEL);
  for (const StringRuleGroupIds& group : kStringRuleGroups) {
    if (id == group.burn_check) {
      enable_group(window, group);
      return update_ok(window);
    }
    if (id == group.hex || id == group.decimal) {
      window.set_checked(group.hex, id == group.hex);
      window.set_checked(group.decimal, id == group.decimal);
    }
    if (id == group.marker || id == group.string || id == group.hex || id == group.decimal || id == group.auto_plus) {
      return on_change(window, group);
    }
  }
}

// An unreadable file leaves both edits empty, which check_lengths then reports as kEmpty rather
// than as an error.
void StringRuleDialog::load_rule_file(Window& window, const StringRuleGroupIds& group) {
  std::optional<RuleBuffers> tokens = read_rule_tokens(rules_[group.kind].file);
  window.set_text(group.marker, tokens ? latin1_to_utf8(tokens->marker) : std::string());
  window.set_text(group.string, tokens ? latin1_to_utf8(tokens->string) : std::string());
}

void StringRuleDialog::on_change(Window& window, const StringRuleGroupIds& group) {
  previews_[index_of(group.kind)] = initialised_ ? check_lengths(window, group) : Preview::kInvalid;
  update_ok(window);
}

// Sorts the typed texts into empty, invalid or worth previewing. A missing half is invalid without
// a message, since the operator may still be typing; characters that cannot be stored and excess
// length raise a box.
StringRuleDialog::Preview StringRuleDialog::check_lengths(Window& window, const StringRuleGroupIds& group) {
  const std::string marker_text = window.text(group.marker);
  const std::string string_text = window.text(group.string);
  // A kind with neither marker nor string has nothing to show or to save.
  if (marker_text.empty() && string_text.empty()) return Preview::kEmpty;
  std::optional<std::string> string = rule_text(window, string_text);
  if (!string || string->empty()) return Preview::kInvalid;
  // Counts converted characters, not the edit's UTF-8 bytes: "é" counts as one although it takes
  // two bytes there.
  if (string->size() > kMaxRuleLength) {
    error_box(window, "String length must <= 30");
    return Preview::kInvalid;
  }
  std::optional<std::string> marker = rule_text(window, marker_text);
  if (!marker || marker->empty()) return Preview::kInvalid;
  if (marker->size() > kMaxRuleLength) {
    error_box(window, "Marker length must <= 30");
    return Preview::kInvalid;
  }
  return refresh_preview(window, group);
}

// Called by check_lengths once both texts have converted, so the empty fallbacks are not expected
// to apply. The preview control is written only after all ten steps succeed; otherwise it keeps
// its earlier lines.
StringRuleDialog::Preview StringRuleDialog::refresh_preview(Window& window, const StringRuleGroupIds& group) {
  std::string marker = utf8_to_latin1(window.text(group.marker)).value_or("");
  std::string string = utf8_to_latin1(window.text(group.string)).value_or("");
  // Lengths differ on the way while one edit is being typed, so this returns quietly before
  // preview_rule_value can produce its message.
  if (marker.size() != string.size()) return Preview::kInvalid;
  const bool auto_plus = window.checked(group.auto_plus);
  // Without Auto+1 the string is its own marker: no stars, so it never changes.
  const std::string preview_marker = auto_plus ? marker : string;
  const RuleType type = window.checked(group.decimal) ? RuleType::kDecimal : RuleType::kHex;
  std::string lines, log;
  // Each step starts from the string the last one left. A fully starred Decimal "89" passes,
  // ending at "99"; "90" reaches "99" after nine steps and is refused on the tenth.
  for (int i = 0; i < kPreviewCount; ++i) {
    if (!preview_rule_value(preview_marker, string, type, auto_plus, log)) {
      window.message_box(log, std::string(kApplicationTitle), MessageIcon::kNone, MessageButtons::kOk);
      return Preview::kInvalid;
    }
    lines += latin1_to_utf8(string) + "\n";
  }
  window.set_text(group.preview, lines);
  return Preview::kValid;
}

void StringRuleDialog::enable_group(Window& window, const StringRuleGroupIds& group) {
  const bool on = window.checked(group.burn_check);
  for (int id : {group.hex, group.decimal, group.marker, group.string, group.group_box, group.auto_plus}) {
    window.set_enabled(id, on);
  }
}

void StringRuleDialog::update_ok(Window& window) {
  bool any_invalid = false;
  for (const StringRuleGroupIds& group : kStringRuleGroups) {
    const Preview preview = previews_[index_of(group.kind)];
    // A string that is written needs its rule: saved without one, every
    // later burn would fail on the missing rule file.
    const bool unset_but_written = preview == Preview::kEmpty && window.checked(group.burn_check);
    any_invalid |= preview == Preview::kInvalid || unset_but_written;
  }
  window.set_enabled(ids::kOk, !any_invalid);
}

void StringRuleDialog::save(Window& window) {
  if (!window.enabled(ids::kOk)) return;
  for (const StringRuleGroupIds& group : kStringRuleGroups) {
    config::StringRule& rule = rules_[group.kind];
    rule.rule_type = window.checked(group.decimal) ? RuleType::kDecimal : RuleType::kHex;
    rule.burn = window.checked(group.burn_check) ? 1 : 0;
    rule.auto_plus = window.checked(group.auto_plus) ? 1 : 0;
  }
  rules_.swap_imis = window.checked(ids::kSwap) ? 1 : 0;

  std::vector<std::string> failures;
  config::SettingsChanges settings;
  config::save_string_rule_set(rules_, settings);
  if (!settings.apply(settings_file_)) {
    failures.push_back("Could not write the settings file " + settings_file_.string() + ".");
  }
  for (const StringRuleGroupIds& group : kStringRuleGroups) {
    if (previews_[index_of(group.kind)] == Preview::kEmpty) continue;
    const std::string& file = rules_[group.kind].file;
    std::string marker = utf8_to_latin1(window.text(group.marker)).value_or("");
    std::string string = utf8_to_latin1(window.text(group.string)).value_or("");
    RuleFileLock lock(file);
    if (!write_rule_file(file, marker + "\r\n" + string)) {
      failures.push_back("Could not write the rule file " + rule_file_path(file).string() + ".");
    }
  }
  if (failures.empty()) {
    window.message_box("Save OK", std::string(kApplicationTitle), MessageIcon::kNone, MessageButtons::kOk);
  } else {
    std::string text;
    for (const std::string& failure : failures) text += (text.empty() ? "" : "\n") + failure;
    error_box(window, text);
  }
  window.end_dialog(ui::IDOK);
}

}  // namespace burnbox::rules
