#pragma once

#include <filesystem>
#include <string>

#include "ui/window.h"

namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::definitions {

// Control ids of the "Custom SPI Flash" dialog.
namespace custom_flash_ids {
constexpr int kFirstCommandEdit = 8100;  // READ .. WRSR are 8100 .. 8111
constexpr int kAaiProgramEdit = 8109;
constexpr int kEwsrEdit = 8110;
constexpr int kPp32Edit = 8112;  // hidden
constexpr int kNameEdit = 8113;
constexpr int kRdidText = 8114;
constexpr int kFirstIdEdit = 8115;  // ID bytes 0 .. 2 are 8115 .. 8117
constexpr int kLoadButton = 8118;
constexpr int kSaveButton = 8119;
constexpr int kPage32Check = 8120;
constexpr int kDetectButton = 8121;
constexpr int kDefinitionList = 1141;
constexpr int kDeleteButton = 1142;
}  // namespace custom_flash_ids

// The "Custom SPI Flash" dialog: writes, loads and deletes plain .ini flash
// definitions in the extension folder, and reads the camera's flash ID to
// fill them in. Opened with the selected camera (or none).
class CustomFlashDialog : public ui::Controller {
 public:
  static constexpr const char* kCaption = "Custom SPI Flash";

  CustomFlashDialog(flash::XuLink* camera, std::filesystem::path program_folder);

  void on_init(ui::Window& window) override;
  void on_command(ui::Window& window, int control_id) override;

  void detect(ui::Window& window);
  void load(ui::Window& window);
  void save(ui::Window& window);
  void remove(ui::Window& window);
  void fill_list(ui::Window& window);

 private:
  std::filesystem::path folder() const;
  // The selected definition's file; empty when nothing is selected.
  std::filesystem::path selected_file(ui::Window& window) const;
  bool write_checked_fields(ui::Window& window, const std::filesystem::path& file);

  flash::XuLink* camera_;
  std::filesystem::path program_folder_;
};

}  // namespace burnbox::definitions
