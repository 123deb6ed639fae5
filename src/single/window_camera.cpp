#include "single/window_camera.h"

#include "definitions/custom_definition_list.h"

namespace burnbox::single {

WindowCamera::WindowCamera(camera::CameraList& list, const definitions::DefinitionKey& key, flash::MakerAssets assets)
    : cam(std::make_unique<camera::Camera>(list)), key_(key), assets_(std::move(assets)) {
  make_flash_camera();
}

void WindowCamera::make_flash_camera() {
  flash::EngineState state;
  state.load_own_definitions = definitions::station_definitions(key_);
  fc = std::make_unique<flash::FlashCamera>(*cam, std::move(state));
  fc->assets = assets_;
}

Status WindowCamera::open(camera::FamilyCode wanted, int index) {
  const Status status = cam->open(wanted, index);
  if (status == kOk) cam->publish();
  fc->rebind();
  return status;
}

void WindowCamera::release() {
  // close always succeeds.
  (void)cam->close();
  make_flash_camera();
}

bool WindowCamera::opened() const {
  return cam->engine && cam->engine->channel != nullptr &&
         cam->engine->channel->transport != camera::XuTransport::kUnbound;
}

camera::FamilyCode WindowCamera::family() const {
  return opened() ? cam->engine->channel->family : camera::FamilyCode::kUndecided;
}

flash::XuLink& WindowCamera::link() {
  // unbound_link_ serves both a closed camera and a null link from fc, so callers can use the
  // reference without a check.
  if (!opened()) return unbound_link_;
  flash::XuLink* link = fc->link();
  return link != nullptr ? *link : unbound_link_;
}

}  // namespace burnbox::single
