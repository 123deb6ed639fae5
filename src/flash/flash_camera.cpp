#include "flash/flash_camera.h"

namespace burnbox::flash {

FlashCamera::FlashCamera(camera::Camera& cam, EngineState state) : cam_(cam), state_(std::move(state)) {}

XuLink* FlashCamera::link() {
  const camera::ExtensionUnitChannel* channel = cam_.engine ? cam_.engine->channel : nullptr;
  if (channel == nullptr) {
    bound_ = nullptr;
    filtered_.reset();
    channel_link_.reset();
    return nullptr;
  }
  if (channel != bound_ || !channel_link_) {
    // The wrapper was given a reference to the channel link, so it is destroyed before the link is
    // replaced.
    filtered_.reset();
    channel_link_ = std::make_unique<ChannelLink>(*cam_.engine->channel);
    bound_ = channel;
    if (filter_) filtered_ = filter_(*channel_link_);
  }
  // A filter that returns null leaves the plain channel link in use.
  return filtered_ ? filtered_.get() : static_cast<XuLink*>(channel_link_.get());
}

camera::FamilyCode FlashCamera::family() {
  XuLink* l = link();
  return l != nullptr ? l->family() : camera::FamilyCode::kUndecided;
}

// link() compares addresses only, so a reopened channel at the old address would look unchanged
// without this.
void FlashCamera::rebind() {
  filtered_.reset();
  channel_link_.reset();
  bound_ = nullptr;
}

void FlashCamera::set_link_filter(LinkFilter filter) {
  filter_ = std::move(filter);
  filtered_.reset();
  channel_link_.reset();
  bound_ = nullptr;
}

}  // namespace burnbox::flash
