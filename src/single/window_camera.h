#pragma once

#include <memory>

#include "camera/camera.h"
#include "flash/channel_link.h"
#include "flash/definition_cipher.h"
#include "flash/engine_state.h"

namespace burnbox::single {

// One listed camera of the window: the camera object and what the flash
// layer keeps for it. `opened` says whether its extension-unit channel was
// bound by the last initialisation.
struct WindowCamera {
  WindowCamera(camera::CameraList& list, const flash::DefinitionKey& key)
      : cam(std::make_unique<camera::camera>(list)), key_(key) {
    state.definition_key = key;
  }

  // Opens the camera at `index` and publishes its engine; the status of the
  // open.
  Status open(camera::FamilyCode wanted, int index) {
    Status status = cam->Init(wanted, index);
    opened = status == kOk;
    if (opened) cam->publish();
    return status;
  }
  // Closes the camera; what the flash layer kept for it goes with it, since
  // the next open may find another device.
  void release() {
    cam->Release();
    opened = false;
    state = flash::EngineState{};
    state.definition_key = key_;
  }
  camera::xu_channel& channel() { return *cam->engine->channel; }
  flash::ChannelLink link() { return flash::ChannelLink(channel()); }
  camera::FamilyCode family() const { return opened ? cam->engine->channel->family : 'd'; }

  std::unique_ptr<camera::camera> cam;
  flash::EngineState state;
  bool opened = false;

 private:
  flash::DefinitionKey key_;
};

}  // namespace burnbox::single
