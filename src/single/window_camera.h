#pragma once

#include <memory>

#include "camera/camera.h"
#include "definitions/definition_cipher.h"
#include "flash/channel_link.h"
#include "flash/engine_state.h"
#include "flash/flash_camera.h"
#include "flash/maker_assets.h"

namespace burnbox::single {

// One listed camera of the window: the camera object and the flash layer's
// view of it, with what the flash layer keeps for it.
class WindowCamera {
 public:
  WindowCamera(camera::CameraList& list, const definitions::DefinitionKey& key, flash::MakerAssets assets);

  // Opens the camera at `index` and publishes its engine; the status of the
  // open.
  [[nodiscard]] Status open(camera::FamilyCode wanted, int index);
  // Closes the camera; what the flash layer kept for it goes with it, since
  // the next open may find another device.
  void release();

  // Whether the camera's extension-unit channel is bound now (a download
  // may have let it go and bound it again).
  bool opened() const;
  camera::FamilyCode family() const;
  camera::ExtensionUnitChannel& channel() { return *cam->engine->channel; }
  // The channel as the flash layer drives it; transfers of a camera that is
  // not open answer 1 without reaching anything.
  flash::XuLink& link();
  flash::EngineState& state() { return fc->state(); }

  std::unique_ptr<camera::Camera> cam;
  std::unique_ptr<flash::FlashCamera> fc;

 private:
  void make_flash_camera();

  definitions::DefinitionKey key_;
  flash::MakerAssets assets_;
  camera::ExtensionUnitChannel unbound_channel_;
  flash::ChannelLink unbound_link_{unbound_channel_};
};

}  // namespace burnbox::single
