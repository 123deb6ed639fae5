#include "single/selection_reading.h"

#include "flash/flash_id.h"
#include "image/camera_flash_reader.h"
#include "image/type_number.h"

namespace burnbox::single {

SelectionReading read_selection(WindowCamera& cam, const flash::FlashShowSettings& settings) {
  SelectionReading reading;
  flash::XuLink& link = cam.link();
  reading.flash_id_text = flash::raw_flash_id_text(link);
  reading.flash = flash::describe_flash(link, cam.state(), settings);
  // Strings that were not read are shown empty.
  (void)cam.cam->read_current_strings(&reading.manufacturer, &reading.product, &reading.serial);
  reading.identity_status = cam.cam->read_identity(reading.identity);
  reading.facts = config::read_camera_facts(*cam.cam, reading.identity);
  image::CameraFlashReader reader(link, reading.flash.type);
  // A type number that was not read is shown empty.
  (void)image::read_type_number(reader, reading.type_number);
  return reading;
}

}  // namespace burnbox::single
