/*
 * Lists the attached cameras as tab-separated rows or JSON lines. run_list_command counts the
 * cameras into a CameraList, copies its entries, and reads the station's settings once for all of
 * them. It then has summary_of open each camera in turn to learn its family and flash. What the
 * list already knows, such as ids and port, is printed even for a camera that cannot be opened;
 * its family and flash columns then show a dash, or null in JSON.
 */
#include "list_command.h"

#include <nlohmann/json.hpp>
#include <string>

#include "base/discard.h"
#include "base/escaped_text.h"
#include "camera/camera.h"
#include "camera/camera_list.h"
#include "camera/count_cameras.h"
#include "config/settings_access.h"
#include "config/settings_file.h"
#include "config/settings_keys.h"
#include "definitions/custom_definition_list.h"
#include "definitions/definition_cipher.h"
#include "flash/channel_link.h"
#include "flash/engine_state.h"
#include "flash/flash_description.h"
#include "history/record_json.h"

namespace burnbox::app {
namespace {

// The defaults describe a camera that could not be opened. The family also serves as the flag for
// this: camera_json takes '-' to mean that the flash fields hold no real values.
struct CameraSummary {
  char family = '-';  // '-' when the camera cannot be opened
  std::string flash_type = "-";
  std::string flash_name = "-";
};

flash::FlashShowSettings flash_show_settings(const std::filesystem::path& settings) {
  // The setting is read as hexadecimal and cut to its low eight bits: 1EF would become 0xEF.
  return {.sf_type = static_cast<uint8_t>(config::read_hex(settings, config::keys::SFType)),
          .enable_extension = config::read_int(settings, config::keys::EnableExtension) != 0,
          .is_mcm = config::read_int(settings, config::keys::isMCM) != 0};
}

struct ListSettings {
  flash::FlashShowSettings show;
  definitions::DefinitionKey definition_key = definitions::kBuiltinDefinitionKey;
};

// The key of the station's custom flash definitions.
definitions::DefinitionKey definition_key(const std::filesystem::path& settings) {
  // The 48 digits stand for a 24-byte key. Text that does not parse is no reason to stop: the
  // listing goes on with the built-in key, and the warning goes to stderr so that it cannot mix
  // with the rows or JSON lines.
  const std::string text = config::read_text(settings, config::keys::ExtensionKey);
  std::optional<definitions::DefinitionKey> key = definitions::definition_key_from_setting(text);
  if (key) return *key;
  std::fprintf(stderr, "burnbox: %s: [SETTING] ExtensionKey is not 48 hexadecimal digits; using the built-in key\n",
               settings.string().c_str());
  return definitions::kBuiltinDefinitionKey;
}

// The settings that decide the flash type and the name the single-camera
// window shows.
ListSettings list_settings() {
  // Both parts come from the one file found here, so the flash type and the custom definitions
  // match the same station.
  config::SettingsFile settings = config::find_settings_file(config::SettingsReader::kSingleWindow);
  return {.show = flash_show_settings(settings.path), .definition_key = definition_key(settings.path)};
}

// The family the camera's chip decides, and its flash type and shown name.
CameraSummary summary_of(camera::CameraList& list, int index, const ListSettings& settings) {
  camera::Camera cam(list);
  CameraSummary summary;
  camera::FamilyCode family = camera::kFamilyUndecided;
  // The order matters: the family is read from an opened camera, and && skips that read when the
  // open fails. Either failure leaves the summary at its dashes.
  if (cam.open(camera::kFamilyAny, index) == kOk && cam.read_family(family) == kOk) {
    summary.family = camera::letter(family);
    flash::ChannelLink link(*cam.engine->channel);
    flash::EngineState state;
    // Has to be set before describe_flash, which is given this state; the station's key would
    // otherwise play no part in naming the flash.
    state.load_own_definitions = definitions::station_definitions(settings.definition_key);
    flash::FlashDescription flash = flash::describe_flash(link, state, settings.show);
    summary.flash_type = std::to_string(flash.type.number());
    summary.flash_name = flash.shown_name;
  } else {
    summary.family = '-';
  }
  // Reached on both paths, so a camera that opened but did not give its family is closed too
  // before the next one is tried.
  discard(cam.close(), "close always succeeds");
  return summary;
}

// A column of the text listing: "-" when empty, escaped so that it stays one
// column of one row. Backslashes stay: the hub and device ids are built with
// them, and --port and -HWID take them as printed.
std::string column(const std::string& text) { return text.empty() ? "-" : escape_unprintable(text); }

std::string camera_json(size_t index, const camera::CameraListEntry& entry, const CameraSummary& summary) {
  // Guards the std::stoi below: the flash type of an unopened camera is "-", which std::stoi would
  // answer with an exception. Such a camera gets null for family, flash type and flash name.
  const bool opened = summary.family != '-';
  nlohmann::ordered_json object = {
      {"type", "camera"},
      {"index", index},
      {"name", entry.friendly_name},
      {"vid", history::id_text(entry.identity.vid)},
      {"pid", history::id_text(entry.identity.pid)},
      {"bcd", history::id_text(entry.identity.bcd_device)},
      {"family", opened ? nlohmann::ordered_json(std::string(1, summary.family)) : nlohmann::ordered_json()},
      {"flash_type", opened ? nlohmann::ordered_json(std::stoi(summary.flash_type)) : nlohmann::ordered_json()},
      {"flash_name", opened ? nlohmann::ordered_json(summary.flash_name) : nlohmann::ordered_json()},
      {"hub", entry.identity.hub_id},
      {"port", entry.identity.port},
      {"device_id", entry.identity.device_id}};
  return history::json_line(object);
}

}  // namespace

int run_list_command(device::DevicePort& port, std::FILE* out, bool json) {
  camera::CameraList list(port);
  uint32_t count = 0;
  discard(camera::count_cameras(list, count), "a failed count leaves the list empty, which prints no camera");
  // A copy of the entries, so the loop does not depend on the list itself, which summary_of
  // receives as changeable.
  const std::vector<camera::CameraListEntry> entries = list.entries();
  // Leaves before the settings are read, so a run without cameras gives no warning about the
  // definition key. JSON output stays empty, and the exit code is 0 either way.
  if (entries.empty()) {
    if (!json) std::fputs("No camera found.\n", out);
    return 0;
  }
  const ListSettings settings = list_settings();
  if (!json) std::fputs("#\tname\tvid:pid\tbcd\tfamily\tflash\tflash name\tport\thub\tdevice id\n", out);
  for (size_t i = 0; i < entries.size(); ++i) {
    const camera::CameraListEntry& entry = entries[i];
    // The position in the copied entries doubles as the index the camera is opened by, so the
    // entries must not be sorted or filtered before this loop.
    const CameraSummary summary = summary_of(list, static_cast<int>(i), settings);
    if (json) {
      std::fputs(camera_json(i, entry, summary).c_str(), out);
      continue;
    }
    // The ids are padded to four lowercase hexadecimal digits, so 0x46D prints as 046d. Free text
    // such as names and device ids goes through column(); the family letter and flash type do not
    // need it, being one character and a number or dash.
    std::fprintf(out, "%zu\t%s\t%04x:%04x\t%04x\t%c\t%s\t%s\t%u\t%s\t%s\n", i, column(entry.friendly_name).c_str(),
                 entry.identity.vid, entry.identity.pid, entry.identity.bcd_device, summary.family,
                 summary.flash_type.c_str(), column(summary.flash_name).c_str(),
                 static_cast<unsigned>(entry.identity.port), column(entry.identity.hub_id).c_str(),
                 column(entry.identity.device_id).c_str());
  }
  // A camera that could not be opened does not change the exit code; its row shows it instead.
  return 0;
}

}  // namespace burnbox::app
