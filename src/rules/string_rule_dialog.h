#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "config/string_rule_set.h"
#include "ui/window.h"

// The "String Rule" dialog: edits the three string rules (whether each string
// is written, its marker and current string, Hex or Decimal, Auto+1), shows
// the next ten values of each while the operator types, and on OK writes the
// [STRING] keys and the three rule files.
namespace burnbox::rules {

namespace string_rule_ids {
inline constexpr int kOk = 1113;
inline constexpr int kCancel = 1092;
inline constexpr int kSwap = 1032;  // hidden "Swap iManufacturer and iSerialNumber"
}  // namespace string_rule_ids

// The controls of one string kind's group.
struct StringRuleGroupIds {
  config::StringKind kind;
  int group_box;
  int burn_check;
  int marker;
  int string;
  int hex;
  int decimal;
  int auto_plus;
  int preview;
};

inline constexpr std::array<StringRuleGroupIds, 3> kStringRuleGroups{{
    {config::StringKind::kManufacturer, 1124, 1140, 1001, 1007, 1111, 1112, 1143, 1114},
    {config::StringKind::kProduct, 1125, 1141, 1002, 1008, 1119, 1120, 1144, 1115},
    {config::StringKind::kSerialNumber, 1126, 1142, 1003, 1009, 1121, 1122, 1145, 1116},
}};

class StringRuleDialog : public ui::Controller {
 public:
  // `rules` is the caller's set: OK stores the saved flags in it.
  StringRuleDialog(config::StringRuleSet& rules, std::filesystem::path settings_file);

  void on_init(ui::Window& window) override;
  // Text changes of the edits, clicks on the radio buttons and check boxes
  // (the front end has already changed the box), OK and Cancel.
  void on_command(ui::Window& window, int control_id) override;

 private:
  enum class Preview { kEmpty, kInvalid, kValid };

  void load_rule_file(ui::Window& window, const StringRuleGroupIds& group);
  void on_change(ui::Window& window, const StringRuleGroupIds& group);
  Preview check_lengths(ui::Window& window, const StringRuleGroupIds& group);
  Preview refresh_preview(ui::Window& window, const StringRuleGroupIds& group);
  void enable_group(ui::Window& window, const StringRuleGroupIds& group);
  void update_ok(ui::Window& window);
  void save(ui::Window& window);

  config::StringRuleSet& rules_;
  std::filesystem::path settings_file_;
  std::array<Preview, 3> previews_{Preview::kInvalid, Preview::kInvalid, Preview::kInvalid};
  bool initialised_ = false;
};

}  // namespace burnbox::rules
