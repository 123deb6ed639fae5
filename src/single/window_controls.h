#pragma once

#include "config/window_settings.h"
#include "flash/flash_type.h"
#include "single/camera_selection.h"
#include "single/loaded_image.h"
#include "ui/window.h"

namespace burnbox::single {

// Which controls of the single-camera window its settings show and enable.
void show_controls_for_settings(ui::Window& window, const config::SingleWindowSettings& settings);

// The selected camera's ids, from its identity, into the selection and the
// window's camera texts.
void show_camera_ids(ui::Window& window, CameraSelection& selection);

// The camera's ids that differ from the image's, and an unknown flash
// type, are shown in red; the others in black.
void colour_mismatches(ui::Window& window, flash::FlashType flash_type, const LoadedImage& image,
                       const CameraSelection& selection);

}  // namespace burnbox::single
