#include "list_command.h"

#include <string>

#include "camera/camera.h"
#include "camera/camera_count.h"
#include "camera/camera_list.h"

namespace burnbox::app {
namespace {

// The family the camera's chip decides, or '-' when it cannot be opened.
char family_of(camera::CameraList& list, int index) {
  camera::camera cam(list);
  camera::FamilyCode family = '-';
  if (cam.Init(camera::kFamilyAny, index) != kOk || cam.GetFamily(family) != kOk) family = '-';
  cam.Release();
  return family;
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
  for (size_t i = 0; i < entries.size(); ++i) {
    const camera::CameraListEntry& entry = entries[i];
    const char family = family_of(list, static_cast<int>(i));
    std::fprintf(out, "%zu\t%s\t%04x:%04x\t%04x\t%c\t%s\n", i, or_dash(entry.friendly_name), entry.identity.vid,
                 entry.identity.pid, entry.identity.bcd_device, family, or_dash(entry.identity.device_id));
  }
  return 0;
}

}  // namespace burnbox::app
