#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/status.h"
#include "camera/camera_connection.h"
#include "camera/camera_identity.h"
#include "camera/camera_list.h"
#include "camera/family_code.h"
#include "device/device_record.h"

namespace burnbox::camera {

// One camera of a window: opened for a position of the camera list and a
// wanted family, it owns the engine that the flash layer drives. Used by one
// thread at a time.
class Camera {
 public:
  explicit Camera(CameraList& list);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Opens the camera at `index` of the list (counting first if the list was
  // never filled), or the first camera that fits `wanted` when the index is
  // outside the list. kOk opened, kFail failed, kUnsupported when `wanted`
  // is not a family a caller may ask for (is_requestable).
  [[nodiscard]] Status open(FamilyCode wanted, int index);
  // Closes and frees the engine; the next open builds a new one. Always kOk.
  [[nodiscard]] Status close();
  // Makes the engine the one jobs use, and lends its channel to the second
  // engine state. Callers do this after open returned kOk.
  void publish();

  // The identity of the opened camera's device, with its friendly name.
  [[nodiscard]] Status read_identity(CameraIdentity& identity,
                                     device::SetupClass setup_class = device::SetupClass::kImage);

  // The strings the device reports now, read through its hub (not the
  // system's records); each output is optional and gets up to 32 characters.
  // The status is that of the hub walk.
  [[nodiscard]] Status read_current_strings(std::string* manufacturer, std::string* product, std::string* serial);
  [[nodiscard]] Status read_current_manufacturer(std::string* manufacturer) {
    return read_current_strings(manufacturer, nullptr, nullptr);
  }
  [[nodiscard]] Status read_current_serial(std::string* serial) {
    return read_current_strings(nullptr, nullptr, serial);
  }

  [[nodiscard]] Status read_register(uint16_t address, uint8_t& value);
  [[nodiscard]] Status write_register(uint16_t address, uint8_t value);
  [[nodiscard]] Status read_family(FamilyCode& code);

  CameraList& list() const { return list_; }

  std::unique_ptr<CameraConnection> engine;
  // Null until published; cleared again by close.
  CameraConnection* job_engine = nullptr;
  // Engine state some flash operations run on; borrows the primary channel.
  CameraConnection second_engine;
  std::string hub_text;

 private:
  [[nodiscard]] Status open_matching_device(FamilyCode wanted, const CameraListEntry* entry);
  bool is_wanted_device(const std::string& device_path, const CameraListEntry* entry);
  void release_device();

  CameraList& list_;
};

}  // namespace burnbox::camera
