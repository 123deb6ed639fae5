// The options of the multi-camera window that its operator changes in the
// window itself: the global image, verify, preview and the string flags.
// Each change goes into the settings file at once, as the next start reads it.
#include <array>
#include <filesystem>

#include "config/settings_access.h"
#include "config/settings_keys.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "platform/folders.h"

namespace burnbox::multi {
namespace fs = std::filesystem;

namespace {

struct StringFlagBox {
  int id;
  config::StringKind kind;
  bool auto_plus;  // else the burn flag
};

constexpr std::array<StringFlagBox, 6> kStringFlagBoxes{{
    {.id = ids::kManufacturerBurn, .kind = config::StringKind::kManufacturer, .auto_plus = false},
    {.id = ids::kProductBurn, .kind = config::StringKind::kProduct, .auto_plus = false},
    {.id = ids::kSerialBurn, .kind = config::StringKind::kSerialNumber, .auto_plus = false},
    {.id = ids::kManufacturerAutoPlus, .kind = config::StringKind::kManufacturer, .auto_plus = true},
    {.id = ids::kProductAutoPlus, .kind = config::StringKind::kProduct, .auto_plus = true},
    {.id = ids::kSerialAutoPlus, .kind = config::StringKind::kSerialNumber, .auto_plus = true},
}};

const StringFlagBox* string_flag_box(int id) {
  for (const StringFlagBox& box : kStringFlagBoxes) {
    if (box.id == id) return &box;
  }
  return nullptr;
}

}  // namespace

void MultiWindow::show_options() {
  window_->set_text(ids::kImageName, settings_.device_sets.bin);
  window_->set_checked(ids::kVerifyCheck, settings_.batch.verify);
  window_->set_checked(ids::kPreviewCheck, settings_.preview.on);
  for (const StringFlagBox& box : kStringFlagBoxes) {
    const config::StringRule& rule = settings_.strings[box.kind];
    window_->set_checked(box.id, box.auto_plus ? rule.auto_plus == 1 : config::rewrites_string(rule));
  }
}

bool MultiWindow::on_option(int id) {
  if (id == ids::kChooseImage) {
    choose_image();
    return true;
  }
  // Options change only between burns: the sequence reads them as it goes.
  if (batch_.burning()) {
    show_options();
    return id == ids::kVerifyCheck || id == ids::kPreviewCheck || string_flag_box(id) != nullptr;
  }
  const bool on = window_->checked(id);
  if (id == ids::kVerifyCheck) {
    settings_.batch.verify = on;
    config::write_flag(settings_path_, config::keys::VerifyFW, on);
    return true;
  }
  if (id == ids::kPreviewCheck) {
    settings_.preview.on = on;
    config::write_flag(settings_path_, config::keys::Preview, on);
    return true;
  }
  const StringFlagBox* box = string_flag_box(id);
  if (box == nullptr) return false;
  config::StringRule& rule = settings_.strings[box->kind];
  const config::StringKindInfo& info = config::string_kind_info(box->kind);
  (box->auto_plus ? rule.auto_plus : rule.burn) = on ? 1 : 0;
  config::write_flag(settings_path_, box->auto_plus ? *info.auto_plus : *info.burn, on);
  // Parallel flash without a string location keeps the strings as they are.
  config::apply_parallel_flash_rule(settings_.strings, settings_.parallel_flash.burn ? 1 : 0,
                                    settings_.parallel_flash.string_location);
  show_options();
  return true;
}

// The chosen image becomes the global image. A file in the program folder is
// kept by its name, as the settings name images; one elsewhere by its path,
// so that the next start still finds it.
void MultiWindow::choose_image() {
  if (batch_.burning()) return;
  ui::FileDialog dialog{.save = false,
                        .folder = false,
                        .title = "Please select a bin file",
                        .filter = "BIN Files|*.bin||",
                        .initial_path = (platform::program_folder() / "*.bin").string()};
  std::optional<std::string> chosen = window_->file_dialog(dialog);
  if (!chosen) return;
  const fs::path path(*chosen);
  std::error_code error;
  const bool in_program_folder = fs::equivalent(path.parent_path().empty() ? fs::path(".") : path.parent_path(),
                                                platform::program_folder(), error);
  settings_.device_sets.bin = in_program_folder ? path.filename().string() : path.string();
  config::write_text(settings_path_, config::keys::BIN, settings_.device_sets.bin);
  window_->set_text(ids::kImageName, settings_.device_sets.bin);
}

}  // namespace burnbox::multi
