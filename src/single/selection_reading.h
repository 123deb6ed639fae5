#pragma once

#include <string>

#include "base/status.h"
#include "camera/camera_identity.h"
#include "config/match_device_set.h"
#include "flash/flash_description.h"
#include "single/window_camera.h"

namespace burnbox::single {

// What selecting a camera reads from it over its extension unit: its flash
// part, the strings it reports now, its identity and chip facts, and the
// type number its flash holds. Read beside the window, which then shows it.
struct SelectionReading {
  std::string flash_id_text;
  flash::FlashDescription flash;
  std::string manufacturer, product, serial;
  camera::CameraIdentity identity;
  Status identity_status = kOk;
  config::CameraFacts facts;
  std::string type_number;
};

// Reads it all from `cam`, which no other thread drives meanwhile.
SelectionReading read_selection(WindowCamera& cam, const flash::FlashShowSettings& settings);

}  // namespace burnbox::single
