#include "list_command.h"

#include <string>

#include "camera/camera.h"
#include "camera/camera_count.h"
#include "camera/camera_list.h"
#include "config/settings_access.h"
#include "config/settings_file.h"
#include "config/settings_keys.h"
#include "flash/channel_link.h"
#include "flash/engine_state.h"
#include "flash/flash_description.h"

namespace burnbox::app {
namespace {

struct CameraSummary {
  char family = '-';  // '-' when the camera cannot be opened
  std::string flash_type = "-";
  std::string flash_name = "-";
};

// The settings that decide the flash type and the name the single-camera
// window shows.
flash::FlashShowSettings flash_show_settings() {
  config::SettingsFile settings = config::FindSettingsFile(config::SettingsReader::SingleWindow);
  return {.sf_type = static_cast<uint8_t>(config::read_hex(settings.path, config::keys::SFType)),
          .enable_extension = config::read_int(settings.path, config::keys::EnableExtension) != 0,
          .is_mcm = config::read_int(settings.path, config::keys::isMCM) != 0};
}

// The family the camera's chip decides, and its flash type and shown name.
CameraSummary summary_of(camera::CameraList& list, int index, const flash::FlashShowSettings& settings) {
  camera::camera cam(list);
  CameraSummary summary;
  if (cam.Init(camera::kFamilyAny, index) == kOk && cam.GetFamily(summary.family) == kOk) {
    flash::ChannelLink link(*cam.engine->channel);
    flash::EngineState state;
    flash::FlashDescription flash = flash::describe_flash(link, state, settings);
    summary.flash_type = std::to_string(flash.type);
    summary.flash_name = flash.shown_name;
  } else {
    summary.family = '-';
  }
  cam.Release();
  return summary;
}

const char* or_dash(const std::string& text) { return text.empty() ? "-" : text.c_str(); }

}  // namespace

int run_list_command(device::DevicePort& port, std::FILE* out) {
  camera::CameraList list(port);
  uint32_t count = 0;
  camera::Howmany_Arvelon_Camera(list, count);
  const std::vector<camera::CameraListEntry> entries = list.entries();
  if (entries.empty()) {
    std::fputs("No camera found.\n", out);
    return 0;
  }
  const flash::FlashShowSettings settings = flash_show_settings();
  for (size_t i = 0; i < entries.size(); ++i) {
    const camera::CameraListEntry& entry = entries[i];
    const CameraSummary summary = summary_of(list, static_cast<int>(i), settings);
    std::fprintf(out, "%zu\t%s\t%04x:%04x\t%04x\t%c\t%s\t%s\t%s\n", i, or_dash(entry.friendly_name),
                 entry.identity.vid, entry.identity.pid, entry.identity.bcd_device, summary.family,
                 summary.flash_type.c_str(), summary.flash_name.c_str(), or_dash(entry.identity.device_id));
  }
  return 0;
}

}  // namespace burnbox::app
