#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/fw_image.h"
#include "image/image_layout.h"

namespace burnbox::single {

// The image the single-camera window has loaded, with what its analysis
// found in it and the ids it gives a camera. A job's preparation gives it
// the camera's strings and ids.
struct LoadedImage {
  std::string path;
  image::FwImage file;
  bool loaded = false;
  bool fits_camera = false;
  bool has_boot_header = false;
  image::ImageCode code = image::ImageCode::kC;
  image::ImageLayout layout;
  int string_mode = 0;
  uint16_t vid = 0, pid = 0, bcd = 0;
  // Family 'l': the identity and string block built for an image of code 'f'.
  std::vector<uint8_t> string_block;
};

}  // namespace burnbox::single
