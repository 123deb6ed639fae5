/*
 * Forwards flash-layer transfers to the camera's channel. Property calls join the caller's pointer
 * and count into one buffer argument, so the buffer must hold `count` bytes; register calls use
 * the shared 8-bit helpers. Nothing is retried here, and the resulting status goes straight back.
 */
#include "flash/channel_link.h"

#include "camera/registers.h"

namespace burnbox::flash {

Status ChannelLink::get_property(uint8_t selector, uint32_t count, uint8_t* buffer) {
  return channel_.get_Property(selector, {buffer, count});
}

Status ChannelLink::get_property_size(uint8_t selector, uint32_t& size) {
  return channel_.get_PropertySize(selector, &size);
}

Status ChannelLink::put_property(uint8_t selector, uint32_t count, const uint8_t* buffer) {
  return channel_.put_Property(selector, {buffer, count});
}

Status ChannelLink::read_register(uint16_t address, uint8_t& value) {
  return camera::read_register8(channel_, address, value);
}

Status ChannelLink::write_register(uint16_t address, uint8_t value) {
  return camera::write_register8(channel_, address, value);
}

}  // namespace burnbox::flash
