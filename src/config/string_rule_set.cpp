#include "config/string_rule_set.h"

#include "config/settings_access.h"

namespace burnbox::config {

namespace {

// The rows stand in the order of the StringKind values, because string_kind_info() uses the value
// as the index; a row out of place would return another kind's keys.
constexpr StringKindInfo kKinds[] = {
    {.kind = StringKind::kManufacturer,
     .short_name = "iM",
     .name = "iManufacturer",
     .file = &keys::iMFile,
     .burn = &keys::iMBurn,
     .auto_plus = &keys::iMAutoPlus,
     .rule_type = &keys::iMBurnRuleType},
    {.kind = StringKind::kProduct,
     .short_name = "iP",
     .name = "iProduct",
     .file = &keys::iPFile,
     .burn = &keys::iPBurn,
     .auto_plus = &keys::iPAutoPlus,
     .rule_type = &keys::iPBurnRuleType},
    {.kind = StringKind::kSerialNumber,
     .short_name = "iS",
     .name = "iSerialNumber",
     .file = &keys::iSFile,
     .burn = &keys::iSBurn,
     .auto_plus = &keys::iSAutoPlus,
     .rule_type = &keys::iSBurnRuleType},
};

}  // namespace

const StringKindInfo& string_kind_info(StringKind kind) { return kKinds[static_cast<size_t>(kind)]; }

bool string_burn_on(int stored_flag) { return stored_flag == 1; }

RuleType rule_type_from_setting(int value) { return value == 1 ? RuleType::kDecimal : RuleType::kHex; }

StringRuleSet load_string_rule_set(const std::filesystem::path& file) {
  StringRuleSet set;
  for (const StringKindInfo& info : kKinds) {
    StringRule& rule = set[info.kind];
    rule.file = read_text(file, *info.file);
    rule.burn = read_int(file, *info.burn);
    rule.auto_plus = read_int(file, *info.auto_plus);
    rule.rule_type = rule_type_from_setting(read_int(file, *info.rule_type));
  }
  set.swap_imis = read_int(file, keys::SwapIMIS);
  return set;
}

void save_string_rule_set(const StringRuleSet& set, SettingsChanges& changes) {
  for (const StringKindInfo& info : kKinds)
    changes.set_flag(*info.rule_type, set[info.kind].rule_type == RuleType::kDecimal);
  for (const StringKindInfo& info : kKinds) changes.set_flag(*info.burn, rewrites_string(set[info.kind]));
  for (const StringKindInfo& info : kKinds) changes.set_flag(*info.auto_plus, set[info.kind].auto_plus != 0);
  changes.set_flag(keys::SwapIMIS, set.swap_imis != 0);
}

void apply_parallel_flash_rule(StringRuleSet& set, int pf_burn, int pf_string_loc) {
  // With pf_burn 1 and location 0 the burn flags drop to 0; with location 2, or with pf_burn 0,
  // the set stays as it was. Rule files and auto_plus are not touched.
  if (pf_burn != 1 || pf_string_loc == 1 || pf_string_loc == 2) return;
  for (StringRule& rule : set.rules) rule.burn = 0;
}

}  // namespace burnbox::config
