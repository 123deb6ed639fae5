#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera.h"
#include "camera/family_code.h"
#include "flash/channel_link.h"
#include "flash/custom_definition.h"
#include "flash/engine_state.h"
#include "flash/flash_context.h"
#include "flash/maker_assets.h"
#include "flash/stored_job.h"
#include "flash/xu_link.h"

namespace burnbox::flash {

// One camera as the download, dump and erase procedures drive it: the
// window's `camera` object (which some procedures release and open again
// when the camera restarts), the flash layer's state beside it, and what the
// procedures take from the station's settings. Used by one thread at a time.
class FlashCamera {
 public:
  explicit FlashCamera(camera::Camera& cam, EngineState state = {});
  FlashCamera(const FlashCamera&) = delete;
  FlashCamera& operator=(const FlashCamera&) = delete;

  camera::Camera& cam() { return cam_; }
  EngineState& state() { return state_; }
  // The camera's flash as `link` reaches it, given `type`, with the
  // definitions the procedures use.
  FlashContext flash_context(XuLink& link, FlashType type) { return {link, state_, type, definitions}; }

  // The camera's channel as the flash layer drives it; null when the camera
  // has none (never opened, or released by a procedure). A procedure that
  // reopened the camera takes the link again afterwards.
  XuLink* link();
  // Forgets the link; the next link() binds to the camera's channel as it is
  // now. Called after the camera was opened again.
  void rebind();

  // The family the camera was opened as ('d' without a channel).
  camera::FamilyCode family();

  // True when the camera is a real device, which never receives a built-in
  // stand-in for a maker's file.
  bool real_hardware() const { return cam_.list().port().uses_real_hardware(); }

  // Wraps every link handed out from now on, e.g. to trace or change
  // transfers; null removes the wrapper.
  using LinkFilter = std::function<std::unique_ptr<XuLink>(XuLink& inner)>;
  void set_link_filter(LinkFilter filter);

  // Custom flash definitions to use instead of the engine's own list.
  const DefinitionList* definitions = nullptr;
  MakerAssets assets;
  // Header type (image byte 1) of the image the window loaded last; the
  // family 'k' loader download chooses its header byte by it.
  uint8_t last_image_header_type = 0;
  // The multi-camera window's stored job.
  std::optional<StoredJob> stored_job;
  // Why the last procedure refused to start, for the operator's log; empty
  // when it did not refuse.
  std::string refusal;

 private:
  camera::Camera& cam_;
  EngineState state_;
  const camera::ExtensionUnitChannel* bound_ = nullptr;
  std::unique_ptr<ChannelLink> channel_link_;
  std::unique_ptr<XuLink> filtered_;
  LinkFilter filter_;
};

}  // namespace burnbox::flash
