#include "definitions/custom_flash_dialog.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/hex.h"
#include "base/text.h"
#include "definitions/custom_definition.h"
#include "flash/flash_id.h"
#include "platform/profile.h"

namespace burnbox::definitions {

namespace fs = std::filesystem;
using namespace custom_flash_ids;

namespace {

constexpr size_t kLoadBufferChars = 260;
constexpr const char* kNoticeCaption = "Burnbox";

// A field written by Save after its check: the edit, its key and section, and
// the label its error message names.
struct SavedField {
  int edit;
  const char* section;
  const char* key;
  const char* label;
};

// The offsets rely on edit ids that run on from kFirstIdEdit and kFirstCommandEdit without gaps.
// The keys are those parse_custom_definition() reads; one changed here alone would make that
// parser take its default. The OTHERS section has no row, so this dialog does not save its values.
constexpr SavedField kSavedFields[] = {
    {kFirstIdEdit + 0, kSectionFlashId, kKeyManufacturerId, "MANUFACTURER ID"},
    {kFirstIdEdit + 1, kSectionFlashId, kKeyInstruction, "INSTRUCTION"},
    {kFirstIdEdit + 2, kSectionFlashId, kKeyDeviceId, "DEVICE ID"},
    {kFirstCommandEdit + 0, kSectionFlashCommand, "READ", "READ"},
    {kFirstCommandEdit + 1, kSectionFlashCommand, "FAST_READ", "FAST READ"},
    {kFirstCommandEdit + 2, kSectionFlashCommand, "RDSR", "RDSR"},
    {kFirstCommandEdit + 3, kSectionFlashCommand, "WREN", "WREN"},
    {kFirstCommandEdit + 4, kSectionFlashCommand, "WRDI", "WRDI"},
    {kFirstCommandEdit + 5, kSectionFlashCommand, "SECTOR_ERASE", "SECTOR ERASE"},
    {kFirstCommandEdit + 6, kSectionFlashCommand, "BLOCK_ERASE", "BLOCK ERASE"},
    {kFirstCommandEdit + 7, kSectionFlashCommand, "CHIP_ERASE", "CHIP ERASE"},
    {kFirstCommandEdit + 8, kSectionFlashCommand, "PAGE_PROGRAM", "PAGE PROGRAM"},
    {kFirstCommandEdit + 9, kSectionFlashCommand, "AAI_PROGRAM", "AAI PROGRAM"},
    {kFirstCommandEdit + 10, kSectionFlashCommand, "EWSR", "EWSR"},
    {kFirstCommandEdit + 11, kSectionFlashCommand, "WRSR", "WRSR"},
    {kPp32Edit, kSectionFlashCommand, "PP32", "PP32"},
};

bool is_byte_text(const std::string& text) {
  // Empty text passes, because all_of is true for an empty range; "9F" passes too, while "0x9"
  // fails on its length and "G1" on its letter.
  return text.size() <= 2 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// A definition's name becomes its file name in the extension folder, so it
// must not lead out of it or hold what a file name cannot.
bool is_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
  // and count as a control character.
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

bool has_ini_extension(const fs::path& path) { return path.extension().string().find("ini") != std::string::npos; }

}  // namespace

CustomFlashDialog::CustomFlashDialog(flash::XuLink* camera, fs::path program_folder)
    : camera_(camera), program_folder_(std::move(program_folder)) {}

fs::path CustomFlashDialog::folder() const { return program_folder_ / "extension"; }

void CustomFlashDialog::on_init(ui::Window& window) {
  for (int id = kFirstCommandEdit; id <= kPp32Edit; ++id) window.set_text(id, "0");
  for (int id = kFirstIdEdit; id < kFirstIdEdit + 3; ++id) window.set_text(id, "0");
  window.set_text(kNameEdit, "Custom flash");
  window.set_text(kAaiProgramEdit, "FF");
  window.set_text(kEwsrEdit, "FF");
  window.set_text(kRdidText, "RDID : ?, ?, ?");
  window.set_visible(kPp32Edit, false);
  fill_list(window);
  // Comes after the defaults, because a detected ID is written over the zeros in the ID edits.
  detect(window);
}

void CustomFlashDialog::on_command(ui::Window& window, int control_id) {
  switch (control_id) {
    case kDetectButton:
      detect(window);
      break;
    case kLoadButton:
      load(window);
      break;
    case kSaveButton:
      save(window);
      break;
    case kDeleteButton:
      remove(window);
      break;
    // OK closes the dialog just as Cancel does and saves nothing; writing a file takes the Save
    // button.
    case ui::IDOK:
    case ui::IDCANCEL:
      window.end_dialog(control_id);
      break;
    default:
      break;
  }
}

void CustomFlashDialog::fill_list(ui::Window& window) {
  std::vector<std::string> names;
  std::error_code error;
  // An error ends the walk without a message, so a missing folder shows as an empty list.
  for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error)) {
    if (has_ini_extension(it->path())) names.push_back(it->path().stem().string());
  }
  std::sort(names.begin(), names.end());
  window.clear_rows(kDefinitionList);
  for (const std::string& name : names) window.add_row(kDefinitionList, {name});
}

void CustomFlashDialog::detect(ui::Window& window) {
  if (camera_ == nullptr) return;
  flash::FlashId id{};
  uint8_t label = 0;
  for (uint8_t opcode : {flash::kOpcodeJedecId, flash::kOpcodeDeviceId, flash::kOpcodeManufacturerId}) {
    id = flash::get_flash_id(*camera_);
    label = opcode;
    if (!flash::is_blank_id(id)) break;
  }
  if (flash::is_blank_id(id)) {
    window.set_text(kRdidText, "Auto detect RDID fail.");
    return;
  }
  window.set_text(kRdidText, format("Read 0x%.2X : 0x%.2X, 0x%.2X, 0x%.2X", label, id[0], id[1], id[2]));
  for (int i = 0; i < 3; ++i) window.set_text(kFirstIdEdit + i, format("%.2X", id[i]));
}

fs::path CustomFlashDialog::selected_file(ui::Window& window) const {
  int row = window.selected_row(kDefinitionList);
  // An empty path stands for no valid selection; load() and remove() return on it without a
  // message.
  if (row < 0 || row >= window.row_count(kDefinitionList)) return {};
  return folder() / (window.cell(kDefinitionList, row, 0) + ".ini");
}

void CustomFlashDialog::load(ui::Window& window) {
  fs::path file = selected_file(window);
  if (file.empty()) return;
  std::error_code error;
  // The list can be older than the folder, so a file deleted elsewhere since fill_list() is caught
  // here.
  if (!fs::exists(file, error)) {
    window.message_box("load fail", kNoticeCaption, ui::MessageIcon::kNone);
    return;
  }
  auto read = [&](const char* section, const char* key, const char* fallback) {
    return platform::get_private_profile_string(file, section, key, fallback, kLoadBufferChars);
  };
  window.set_text(kNameEdit, read(kSectionExtensionType, kKeyName, "LOAD FAIL"));
  for (const SavedField& field : kSavedFields) window.set_text(field.edit, read(field.section, field.key, "0"));
  // Runs after the loop, as it reads the text just put into the hidden PP32 edit; "2" and "02"
  // both set the check, "0" clears it.
  window.set_checked(kPage32Check, parse_hex(window.text(kPp32Edit)) == 2);
}

bool CustomFlashDialog::write_checked_fields(ui::Window& window, const fs::path& file) {
  auto write = [&](const char* section, const char* key, const std::string& value) {
    if (platform::write_private_profile_string(file, section, key, value)) return true;
    window.message_box("cannot write " + file.string(), "save error", ui::MessageIcon::kError);
    return false;
  };
  if (!write(kSectionExtensionType, kKeyName, window.text(kNameEdit))) return false;
  if (!write(kSectionExtensionType, kKeyCustomFlash, "1")) return false;
  for (const SavedField& field : kSavedFields) {
    std::string text = window.text(field.edit);
    if (!is_byte_text(text)) {
      window.message_box(format("Incorrect %s command , its character can only be 0~9, a~f (A~F), its length can "
                                "only <= 2",
                                field.label),
                         "Error", ui::MessageIcon::kError);
      return false;
    }
    if (!write(field.section, field.key, text)) return false;
  }
  // Must follow the loop, which also writes the hidden PP32 edit's text under this key. The check
  // box has the last word: a loaded "02" whose box was cleared is stored as "0".
  return write(kSectionFlashCommand, "PP32", window.checked(kPage32Check) ? "02" : "0");
}

void CustomFlashDialog::save(ui::Window& window) {
  std::error_code error;
  if (!fs::is_directory(folder(), error)) {
    if (fs::exists(folder(), error)) {
      // Something other than a folder has the name and no call reported a failure, so an error is
      // set here to give the message below its reason.
      error = std::make_error_code(std::errc::not_a_directory);
    } else {
      fs::create_directories(folder(), error);
    }
    if (error) {
      window.message_box("create extension directory fail.\nReason : " + error.message(), "save error",
                         ui::MessageIcon::kError);
      return;
    }
  }
  std::string name = window.text(kNameEdit);
  // Checked before the path is built: operator/ drops the left side when the right side is
  // absolute, so "/a" would lead to "/a.ini" outside the extension folder.
  if (!is_file_name(name)) {
    window.message_box("Incorrect SPI Flash Name, it must not be empty nor hold / or \\", "Error",
                       ui::MessageIcon::kError);
    return;
  }
  // load_custom_definitions() picks extensions that contain "dat", so it does not take up the .ini
  // files saved here.
  fs::path file = folder() / (name + ".ini");
  if (fs::exists(file, error)) {
    ui::Answer answer = window.message_box(file.string() + " exist, overwrite?", "Warning", ui::MessageIcon::kWarning,
                                           ui::MessageButtons::kYesNo);
    if (answer != ui::Answer::kYes) {
      window.message_box("save abort", kNoticeCaption, ui::MessageIcon::kNone);
      return;
    }
  }
  write_checked_fields(window, file);
  // Refilled even when a write failed, since the file may have been created by then.
  fill_list(window);
}

void CustomFlashDialog::remove(ui::Window& window) {
  fs::path file = selected_file(window);
  if (file.empty()) return;
  std::error_code error;
  if (!fs::exists(file, error)) {
    window.message_box("file not found", kNoticeCaption, ui::MessageIcon::kNone);
    return;
  }
  ui::Answer answer = window.message_box("Delete \"" + file.string() + "\" ?", "Warning", ui::MessageIcon::kWarning,
                                         ui::MessageButtons::kYesNo);
  if (answer != ui::Answer::kYes) {
    window.message_box("delete abort", kNoticeCaption, ui::MessageIcon::kNone);
    return;
  }
  fs::remove(file, error);
  // Reads the folder anew, so a file that could not be deleted stays in the list.
  fill_list(window);
}

}  // namespace burnbox::definitions
