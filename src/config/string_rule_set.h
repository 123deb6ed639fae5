#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/settings_changes.h"
#include "config/settings_keys.h"

// The string descriptor settings of [STRING]: per string kind whether it is
// written into the image, whether its rule file advances after each camera,
// its rule type and its rule file.
namespace burnbox::config {

// The value of each kind is the index under which the image patcher knows it.
enum class StringKind : uint8_t { kManufacturer = 0, kProduct = 1, kSerialNumber = 2 };

enum class RuleType : uint8_t { kHex = 0, kDecimal = 1 };

struct StringKindInfo {
  StringKind kind;
  std::string_view short_name;  // "iM", as the messages name the kind
  std::string_view name;        // "iManufacturer"
  const SettingKey* file;
  const SettingKey* burn;
  const SettingKey* auto_plus;
  const SettingKey* rule_type;
};

const StringKindInfo& string_kind_info(StringKind kind);

// The order in which the windows prepare the strings of one camera.
inline constexpr std::array<StringKind, 3> kStringProcessingOrder{StringKind::kSerialNumber, StringKind::kManufacturer,
                                                                  StringKind::kProduct};
// The order of the dialogs and of the rule-file writes.
inline constexpr std::array<StringKind, 3> kStringDialogOrder{StringKind::kManufacturer, StringKind::kProduct,
                                                              StringKind::kSerialNumber};

struct StringRule {
  int burn = 0;       // the stored burn flag; read it with rewrites_string
  int auto_plus = 0;  // advance the rule file after each camera
  RuleType rule_type = RuleType::kHex;
  std::string file;  // rule file, relative to the program folder
};

struct StringRuleSet {
  std::array<StringRule, 3> rules;  // indexed by StringKind
  int swap_imis = 0;                // handed to the image patcher

  StringRule& operator[](StringKind kind) { return rules[static_cast<size_t>(kind)]; }
  const StringRule& operator[](StringKind kind) const { return rules[static_cast<size_t>(kind)]; }
};

// The one reading of a stored burn flag (iSBurn, iMBurn, iPBurn): 1 rewrites
// the string; 0, 2 and every other value leave it as the image has it.
bool string_burn_on(int stored_flag);
inline bool rewrites_string(const StringRule& rule) { return string_burn_on(rule.burn); }

// A stored rule type above 1 counts as Hex.
RuleType rule_type_from_setting(int value);

// Reads file names, flags, rule types and SwapIMIS.
StringRuleSet load_string_rule_set(const std::filesystem::path& file);

// Records what the string rule dialog saves, in its order: the three rule
// types, burn flags, Auto+1 flags, then SwapIMIS.
void save_string_rule_set(const StringRuleSet& set, SettingsChanges& changes);

// Parallel-flash images keep their strings at location 1 or 2 only: with
// PF_Burn on and any other location no string is written.
void apply_parallel_flash_rule(StringRuleSet& set, int pf_burn, int pf_string_loc);

}  // namespace burnbox::config
