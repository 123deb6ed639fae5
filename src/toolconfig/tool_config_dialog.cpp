#include "toolconfig/tool_config_dialog.h"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/settings_access.h"
#include "config/settings_changes.h"
#include "config/settings_keys.h"
#include "config/string_rule_set.h"
#include "platform/folders.h"
#include "rules/string_rule_dialog.h"
#include "toolconfig/tool_config_ids.h"

namespace burnbox::toolconfig {

namespace {

namespace fs = std::filesystem;
namespace keys = config::keys;
using config::StringKind;
using ui::MessageButtons;
using ui::MessageIcon;
using ui::Window;

constexpr int kMaxCameras = 8;
// Shown when the stored count lies outside 1 to 8, so both 0 and 12 come up as 4.
constexpr int kCameraCountFallback = 4;
constexpr int kMaxPreviewSeconds = 30;
constexpr int kPreviewSecondsFallback = 5;
// The size is kept as text because the edits it stands in for are saved as text too.
constexpr std::string_view kDefaultPreviewWidth = "640";
constexpr std::string_view kDefaultPreviewHeight = "480";

// A check box and the settings key it stands for.
struct FlagBox {
  int id;
  const config::SettingKey* key;
};

// The string options: the "Auto Update" box, its file label, edit and browse button.
struct StringOption {
  StringKind kind;
  int box, label, edit, browse;
};

// The plain numbers here recur in kBrowses, enable_rules and kCaptions. A control that gets
// another id has to change in all of them, or it loses its file dialog, its enabling or its
// caption.
constexpr StringOption kStringOptions[] = {
    {StringKind::kManufacturer, ids::kAutoUpdateManufacturer, 1088, 1077, 1080},
    {StringKind::kProduct, ids::kAutoUpdateProduct, 1089, 1078, 1081},
    {StringKind::kSerialNumber, ids::kAutoUpdateSerialNumber, 1090, 1079, 1082},
};

// Ties a browse button to its file dialog and to the edit, target, that receives the chosen file.
// The filter is a description and a pattern separated by "|" and closed by "||".
struct Browse {
  int button;
  std::string_view filter;
  std::string_view initial_name;
  int target;
};

constexpr Browse kBrowses[] = {
    {1080, "iManufacturer rule files|*.txt||", "iManufacturer.txt", 1077},
    {1081, "iProduct rule files|*.txt||", "iProduct.txt", 1078},
    {1082, "iSerialNumber rule files|*.txt||", "iSerialNumber.txt", 1079},
    {ids::kBrowseBin, "BIN Files|*.bin||", "*.bin", ids::kGlobalBin},
};

// update_enabled_controls, one row per check box.
struct EnableRule {
  // The id whose state drives the row. At most one row per box takes effect, since the lookup
  // stops at the first match.
  int box;
  std::vector<int> with_box{};            // enabled exactly when the box is ticked
  std::vector<int> against_box{};         // enabled exactly when it is not
  std::vector<int> with_box_and_popup{};  // enabled when the box and "Popup preview window" are ticked
  // Here and in the next field 0 means none.
  int untick = 0;                         // unticked when the box is ticked
  int then = 0;                           // the rule applied next
};

// Built on the first call and shared afterwards. The "then" links lead from Multiple Mode to DL
// All Devices to Preview after download and end there; a link back to an earlier box would make
// update_enabled_controls recurse without end.
const std::vector<EnableRule>& enable_rules() {
  static const std::vector<EnableRule> rules = {
      {.box = ids::kMultipleMode,
       .with_box = {ids::kMaxCameraLabel, ids::kMaxCameraCount},
       .against_box = {ids::kAutoDownload, ids::kShowDump, ids::kShowLedTest, ids::kShowStrings, ids::kDownloadAll,
                       ids::kShowRework, ids::kDownloadStringOnly, ids::kEnableExtension, ids::kShowStressTest},
       .untick = ids::kDownloadAll,
       .then = ids::kDownloadAll},
      {.box = ids::kDownloadAll,
       .against_box = {ids::kPreviewAfterDownload},
       .untick = ids::kPreviewAfterDownload,
       .then = ids::kPreviewAfterDownload},
      {.box = ids::kPreviewAfterDownload,
       .with_box = {ids::kPreviewGroup, ids::kPreviewTimeLabel, ids::kPreviewTime, ids::kPreviewSecondsLabel,
                    ids::kPopupPreview},
       .with_box_and_popup = {ids::kWindowSizeLabel, ids::kPreviewWidth, ids::kPreviewHeight, ids::kSizeByLabel}},
      {.box = ids::kPopupPreview,
       .with_box = {ids::kWindowSizeLabel, ids::kPreviewWidth, ids::kPreviewHeight, ids::kSizeByLabel}},
      {.box = ids::kAutoUpdateManufacturer, .with_box = {1088, 1077, 1080}},
      {.box = ids::kAutoUpdateProduct, .with_box = {1089, 1078, 1081}},
      {.box = ids::kAutoUpdateSerialNumber, .with_box = {1090, 1079, 1082}},
      {.box = ids::kFindDeviceInSet, .with_box = {ids::kDeviceList, ids::kAdd, ids::kDelete}},
  };
  return rules;
}

// The rules applied at opening and by "Reset", in this order.
constexpr int kRulesInOrder[] = {ids::kMultipleMode,
                                 ids::kDownloadAll,
                                 ids::kPreviewAfterDownload,
                                 ids::kPopupPreview,
                                 ids::kAutoUpdateManufacturer,
                                 ids::kAutoUpdateProduct,
                                 ids::kAutoUpdateSerialNumber,
                                 ids::kFindDeviceInSet,
                                 ids::kShowLedTest,
                                 ids::kShowDump,
                                 ids::kShowStrings};

// First and last id of the check boxes whose clicks apply their enabling rule.
constexpr int kFirstRuleBox = 1053;
constexpr int kLastRuleBox = 1075;

struct Caption {
  int id;
  std::string_view text;
};

// Applied once at opening. The "Delete" text is only a start, since selection_changed rewrites it
// to name the selected set.
constexpr Caption kCaptions[] = {
    {ids::kBrowseBin, "..."},
    {ids::kDownloadAll, "DL All Devices"},
    {ids::kAutoDownload, "Auto Download"},
    {ids::kEnableExtension, "Enable Customized Flash"},
    {ids::kShowDump, "Show Dump Button"},
    {ids::kShowStrings, "Show Strings"},
    {ids::kShowRework, "Show Re-work"},
    {ids::kShowLedTest, "Show LED Test"},
    {ids::kShowStressTest, "Show Stress Test"},
    {ids::kMultipleMode, "Multiple Mode"},
    {ids::kMaxCameraLabel, "Maximum Camera Count :"},
    {ids::kPreviewGroup, "Preview options"},
    {ids::kPreviewAfterDownload, "Preview after download"},
    {ids::kPreviewTimeLabel, "Preivew "},
    {ids::kPreviewSecondsLabel, "second(s)"},
    {ids::kPopupPreview, "Popup preview window"},
    {ids::kWindowSizeLabel, "Window Size : "},
    {ids::kSizeByLabel, "x"},
    {ids::kFindDeviceInSet, "Find device in lists only"},
    {ids::kAdd, "Add"},
    {ids::kDelete, "Delete"},
    {ids::kDownloadStringOnly, "Download string only (Won't update FW)"},
    {ids::kAutoUpdateManufacturer, "Auto Update iManufacturer"},
    {ids::kAutoUpdateProduct, "Auto Update iProduct"},
    {ids::kAutoUpdateSerialNumber, "Auto Update iSerialNumber"},
    {1088, "File :"},
    {1089, "File :"},
    {1090, "File :"},
    {1080, "..."},
    {1081, "..."},
    {1082, "..."},
    {ids::kStringRule, "String Rule"},
    {ids::kReset, "Reset"},
    {ids::kSave, "SAVE"},
    {ids::kClose, "Close"},
};

// Row r shows r + 1, so a caller selects a value by the row one below it: 4 is row 3.
void fill_numbers(Window& window, int id, int last) {
  window.clear_rows(id);
  for (int value = 1; value <= last; ++value) window.add_row(id, {std::to_string(value)});
}

// The number a drop-down list shows.
int shown_number(const Window& window, int id) {
  // Reads the text of the selected row rather than computing from its index. The list needs a
  // selection first, which fill_from_settings makes.
  return std::atoi(window.cell(id, window.selected_row(id), 0).c_str());
}

// The characters of a text that are not decimal digits (a UTF-8 sequence counts once).
int non_digits(std::string_view text) {
  int count = 0;
  for (char c : text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so "64é" counts one
    // bad character although it has two bytes that are not digits.
    bool starts_character = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts_character && (c < '0' || c > '9')) ++count;
  }
  return count;
}

// Compares the files on disk, not the spelling of their paths. With the error code passed in, a
// file that does not exist gives false instead of an exception.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// The child window uses the parent's loop and prompter. Both it and the dialog object are locals,
// so they last just for this modal run.
void run_string_rule_dialog(Window& parent, config::StringRuleSet& rules, const fs::path& settings_file) {
  Window child(parent.loop(), parent.prompter());
  rules::StringRuleDialog dialog(rules, settings_file);
  child.run_modal(dialog);
}

// One "SAVE": shows the failed checks as they come and records the writes,
// which reach the file together at the end.
class SaveRun {
 public:
  explicit SaveRun(Window& window) : window_(window) {}

  // Shows the message at once and lets the save go on. The flag is never cleared within a run, so
  // one failure is enough to decide the dialog's result.
  void fail(const std::string& message) {
    window_.message_box(message, "Error", MessageIcon::kError, MessageButtons::kOk);
    check_failed_ = true;
  }
  void text(const config::SettingKey& key, std::string_view value) { changes_.set_text(key, value); }
  // Takes the tick as it is at the moment of the call, so a box that has to be changed first must
  // be changed before this line.
  void flag(const config::SettingKey& key, int box) { changes_.set_flag(key, window_.checked(box)); }
  void number(const config::SettingKey& key, int value) { changes_.set_int(key, value); }
  // A size edit of the pop-up preview: one message when empty, else one per
  // character that is not a digit; the text is written as it stands.
  void size(const config::SettingKey& key, int edit, const std::string& message) {
    std::string value = window_.text(edit);
    // An empty edit counts as one fault; "64px" counts as two and so brings up the message twice.
    int bad = value.empty() ? 1 : non_digits(value);
    for (int i = 0; i < bad; ++i) fail(message);
    text(key, value);
  }

  config::SettingsChanges& changes() { return changes_; }
  bool check_failed() const { return check_failed_; }

 private:
  Window& window_;
  config::SettingsChanges changes_;
  bool check_failed_ = false;
};

void save_string_rules(SaveRun& run, const Window& window) {
  for (const StringOption& option : kStringOptions) {
    const config::StringKindInfo& info = config::string_kind_info(option.kind);
    const std::string file = window.text(option.edit);
    // Only a ticked box requires a file. The tick and the file name are recorded below in either
    // case, so an unticked option keeps its file name for later.
    if (window.checked(option.box) && file.empty()) {
      run.fail("Auto Update " + std::string(info.short_name) + " is enabled but no file.");
    }
    run.flag(*info.burn, option.box);
    run.text(*info.file, file);
  }
}

// A pop-up preview takes the size typed in; without it the defaults are stored.
void save_preview_size(SaveRun& run, const Window& window) {
  run.flag(keys::PreviewPopup, ids::kPopupPreview);
  if (window.checked(ids::kPopupPreview)) {
    run.size(keys::PreviewWidth, ids::kPreviewWidth, "Preview window width can be numeric characters only.");
    run.size(keys::PreviewHeightMulti, ids::kPreviewHeight, "Preview window height can be numeric characters only.");
  } else {
    // Whatever the two edits hold is neither checked nor saved in this case; 640 and 480 replace
    // it.
    run.text(keys::PreviewWidth, kDefaultPreviewWidth);
    run.text(keys::PreviewHeightMulti, kDefaultPreviewHeight);
  }
}

void save_options(SaveRun& run, Window& window) {
  run.flag(keys::MultipleMode, ids::kMultipleMode);
  run.flag(keys::DownloadAll, ids::kDownloadAll);
  // Must come before the Preview flag is recorded below, because that call reads the box. With
  // both boxes ticked, Preview is thus stored as off.
  if (window.checked(ids::kDownloadAll)) window.set_checked(ids::kPreviewAfterDownload, false);
  run.number(keys::MultiDeviceCount, shown_number(window, ids::kMaxCameraCount));
  run.flag(keys::Preview, ids::kPreviewAfterDownload);
  run.number(keys::PreviewTimeToolConfig, shown_number(window, ids::kPreviewTime));
  // These boxes do not affect one another here, so a table is enough. The flags above stay outside
  // it because their order counts.
  const FlagBox flags[] = {
      {ids::kFindDeviceInSet, &keys::FindDeviceInSet},
      {ids::kAutoDownload, &keys::AutoDL},
      {ids::kShowLedTest, &keys::LEDTest},
      {ids::kShowDump, &keys::ShowDump},
      {ids::kShowStrings, &keys::ShowSN},
      {ids::kShowStressTest, &keys::StressTest},
      {ids::kShowRework, &keys::ShowRework},
      {ids::kEnableExtension, &keys::EnableExtension},
      {ids::kDownloadStringOnly, &keys::DownloadStringOnly},
  };
  for (const FlagBox& box : flags) run.flag(*box.key, box.id);
}

// Every set names its backend and carries valid ids; the new ids that are
// not valid are emptied rather than refused.
void check_device_sets(SaveRun& run, Window& window, int rows) {
  // Rows count from 0 but the messages name sets from 1, matching the first column. One row can
  // raise several messages, one for each cell that fails.
  for (int row = 0; row < rows; ++row) {
    const std::string n = std::to_string(row + 1);
    if (window.cell(ids::kDeviceList, row, kBackendColumn).empty()) {
      run.fail("Error Set " + n + " : Incorrect Backend, Its cannot be empty.");
    }
    for (auto [column, name] : {std::pair{kVidColumn, "VID"}, std::pair{kPidColumn, "PID"}}) {
      if (!valid_id_cell(window.cell(ids::kDeviceList, row, column))) {
        run.fail("Error Set " + n + " : Incorrect " + name +
                 "\nIts character can only be 0~9, a~f (A~F)\nIts length can only <= 4");
      }
    }
    // Has to run before the sets are saved, since an emptied cell is then left out of the section.
    // A New VID of "12345" exceeds FFFF, so its cell is cleared and no key is written for it.
    for (int column : {kBcdColumn, kNewVidColumn, kNewPidColumn}) {
      if (!valid_id_cell(window.cell(ids::kDeviceList, row, column)))
        window.set_cell(ids::kDeviceList, row, column, "");
    }
  }
}

}  // namespace

// The string rule dialog is held as a callable member, set here to the function above, and
// on_command starts it only through that member.
ToolConfigDialog::ToolConfigDialog(fs::path settings_file, config::StringRuleSet& rules)
    : settings_file_(std::move(settings_file)),
      rules_(rules),
      sets_(ids::kDeviceList),
      run_string_rules_(run_string_rule_dialog) {}

// The order matters: the columns and the number lists must exist before fill_from_settings adds
// rows and selects numbers, and the rules come last because they read the ticks it has set.
void ToolConfigDialog::on_init(Window& window) {
  window.set_title("Tool Config " + std::string(kToolVersion));
  for (const Caption& caption : kCaptions) window.set_text(caption.id, std::string(caption.text));
  sets_.set_columns(window);
  fill_numbers(window, ids::kMaxCameraCount, kMaxCameras);
  fill_numbers(window, ids::kPreviewTime, kMaxPreviewSeconds);
  fill_from_settings(window);
  for (int id : kRulesInOrder) update_enabled_controls(window, id);
}

// Ids with an action of their own return from the switch. The rest are tried as browse buttons and
// then as check boxes, and an id that fits nowhere is ignored.
void ToolConfigDialog::on_command(Window& window, int id) {
  switch (id) {
    case ids::kAdd:
      return sets_.add(window);
    case ids::kDelete:
      return delete_selected(window);
    case ids::kDeviceList:
      return selection_changed(window);
    case ids::kStringRule:
      return run_string_rules_(window, rules_, settings_file_);
    case ids::kReset:
      return reset(window);
    case ids::kSave:
      return save(window);
    case ids::kClose:
      return window.end_dialog(ui::IDCANCEL);
    default:
      break;
  }
  for (const Browse& entry : kBrowses) {
    if (id == entry.button) return browse(window, id);
  }
  // The range may include boxes without a rule; update_enabled_controls finds no row for them and
  // changes nothing.
  if (id >= kFirstRuleBox && id <= kLastRuleBox) update_enabled_controls(window, id);
}

void ToolConfigDialog::fill_from_settings(Window& window) {
  const fs::path& f = settings_file_;
  int cameras = config::read_int(f, keys::MultiDeviceCount);
  if (cameras > kMaxCameras || cameras < 1) cameras = kCameraCountFallback;
  window.select_row(ids::kMaxCameraCount, cameras - 1);

  window.set_text(ids::kGlobalBin, config::read_text(f, keys::BIN));
  for (const StringOption& option : kStringOptions) {
    window.set_text(option.edit, config::read_text(f, *config::string_kind_info(option.kind).file));
  }

  const FlagBox flags[] = {
      {ids::kShowDump, &keys::ShowDump},
      {ids::kAutoDownload, &keys::AutoDL},
      {ids::kShowStrings, &keys::ShowSN},
      {ids::kShowLedTest, &keys::LEDTest},
      {ids::kDownloadAll, &keys::DownloadAll},
      {ids::kMultipleMode, &keys::MultipleMode},
      {ids::kPreviewAfterDownload, &keys::Preview},
      {ids::kPopupPreview, &keys::PreviewPopup},
  };
  for (const FlagBox& box : flags) window.set_checked(box.id, config::read_int(f, *box.key) != 0);
  // The boxes show the burn flags as the jobs read them, so that a save
  // keeps what the jobs do.
  const FlagBox burn_flags[] = {
      {ids::kAutoUpdateManufacturer, &keys::iMBurn},
      {ids::kAutoUpdateProduct, &keys::iPBurn},
      {ids::kAutoUpdateSerialNumber, &keys::iSBurn},
  };
  for (const FlagBox& box : burn_flags)
    window.set_checked(box.id, config::string_burn_on(config::read_int(f, *box.key)));

  window.set_text(ids::kPreviewWidth, std::to_string(config::read_int(f, keys::PreviewWidth)));
  window.set_text(ids::kPreviewHeight, std::to_string(config::read_int(f, keys::PreviewHeightMulti)));
  int seconds = config::read_int(f, keys::PreviewTimeToolConfig);
  if (seconds > kMaxPreviewSeconds || seconds < 1) seconds = kPreviewSecondsFallback;
  window.select_row(ids::kPreviewTime, seconds - 1);

  window.set_checked(ids::kFindDeviceInSet, config::read_int(f, keys::FindDeviceInSet) != 0);
  sets_.fill(window, f);
  selection_changed(window);

  const FlagBox last_flags[] = {
      {ids::kShowStressTest, &keys::StressTest},
      {ids::kShowRework, &keys::ShowRework},
      {ids::kEnableExtension, &keys::EnableExtension},
      {ids::kDownloadStringOnly, &keys::DownloadStringOnly},
  };
  for (const FlagBox& box : last_flags) window.set_checked(box.id, config::read_int(f, *box.key) != 0);
}

// Applies the row for one box and follows its "then" link. Ticking DL All Devices, for example,
// disables and unticks Preview after download, whose own rule then disables the preview time and
// size controls.
void ToolConfigDialog::update_enabled_controls(Window& window, int box) {
  for (const EnableRule& rule : enable_rules()) {
    if (rule.box != box) continue;
    const bool ticked = window.checked(box);
    for (int id : rule.with_box) window.set_enabled(id, ticked);
    for (int id : rule.against_box) window.set_enabled(id, !ticked);
    // These controls depend on two boxes, so the second is read here as well; ticking the first
    // alone leaves them disabled.
    for (int id : rule.with_box_and_popup) window.set_enabled(id, ticked && window.checked(ids::kPopupPreview));
    // Comes before the linked rule, which reads the box being unticked here. In the other order
    // that rule would enable controls for a tick about to vanish. Unticking this rule's box later
    // does not bring the lost tick back.
    if (ticked && rule.untick != 0) window.set_checked(rule.untick, false);
    if (rule.then != 0) update_enabled_controls(window, rule.then);
    return;
  }
}

void ToolConfigDialog::end_cell_edit(Window& window, int row, int column, const std::optional<std::string>& text) {
  sets_.end_edit(window, row, column, text);
}

// The key takes the same path as the Delete button, including its check for a selection.
void ToolConfigDialog::delete_key(Window& window) { delete_selected(window); }

void ToolConfigDialog::browse(Window& window, int button) {
  for (const Browse& entry : kBrowses) {
    if (entry.button != button) continue;
    const fs::path folder = platform::program_folder();
    ui::FileDialog dialog;
    dialog.filter = entry.filter;
    // The dialog starts in the program folder, with either a suggested file name or, for the BIN
    // files, the pattern "*.bin".
    dialog.initial_path = (folder / entry.initial_name).string();
    std::optional<std::string> chosen = window.file_dialog(dialog);
    // A cancelled dialog leaves the edit as it was.
    if (!chosen) return;
    const fs::path path(*chosen);
    // The bare name only for a file that is in the program folder: a file of
    // the same name elsewhere must keep its path, or the other one is used.
    const bool in_program_folder = same_file(folder / path.filename(), path);
    // If the user picks fw.bin in another folder while the program folder has a different fw.bin,
    // the two are not the same file and the full path goes into the edit.
    window.set_text(entry.target, in_program_folder ? path.filename().string() : path.string());
    return;
  }
}

void ToolConfigDialog::delete_selected(Window& window) {
  const int row = window.selected_row(ids::kDeviceList);
  // No selection gives a negative row, and there is nothing to delete.
  if (row < 0) return;
  sets_.remove(window, row);
  // The removal has set the selection to -1, so this returns the button to plain "Delete" and
  // disables it.
  selection_changed(window);
}

void ToolConfigDialog::selection_changed(Window& window) {
  const int row = window.selected_row(ids::kDeviceList);
  // The caption counts from 1 like the list: row 2 reads "Delete [Set 3]".
  window.set_text(ids::kDelete, row >= 0 ? "Delete [Set " + std::to_string(row + 1) + "]" : "Delete");
  window.set_enabled(ids::kDelete, row >= 0);
}

// Drops edits that were not saved by reading the file again. The rules must follow, because
// setting ticks does not by itself update which controls are enabled.
void ToolConfigDialog::reset(Window& window) {
  fill_from_settings(window);
  for (int id : kRulesInOrder) update_enabled_controls(window, id);
}

// Runs all checks and records all values before anything is applied, so the user sees every
// problem in one pass. Only the apply call near the end writes the recorded changes.
void ToolConfigDialog::save(Window& window) {
  SaveRun run(window);
  const std::string bin = window.text(ids::kGlobalBin);
  if (bin.empty()) run.fail("Error Global bin");
  run.text(keys::BIN, bin);
  save_string_rules(run, window);
  save_preview_size(run, window);
  save_options(run, window);
  const int rows = sets_.size(window);
  // Comes before sets_.save because it may empty cells that the save would otherwise record.
  check_device_sets(run, window, rows);
  sets_.save(window, run.changes());
  // Has to equal the number of rows recorded, since fill reads sets 1 up to this count; a smaller
  // number would hide the last sets. The checks change cells only, so the count taken above still
  // holds.
  run.number(keys::DeviceSetCount, rows);

  // The result says whether the file was written and is independent of the checks. It picks the
  // message below.
  const bool saved = run.changes().apply(settings_file_);
  if (saved) {
    window.message_box("Please reopen application to accept new configuration.", "Setting has been saved",
                       MessageIcon::kInformation, MessageButtons::kOk);
  } else {
    window.message_box("Could not write the settings file " + settings_file_.string() + ".", "Error",
                       MessageIcon::kError, MessageButtons::kOk);
  }
  fill_from_settings(window);
  // IDOK needs both a written file and no failed check. A save that was written with one bad VID
  // therefore still ends with IDCANCEL.
  window.end_dialog(saved && !run.check_failed() ? ui::IDOK : ui::IDCANCEL);
}

}  // namespace burnbox::toolconfig
