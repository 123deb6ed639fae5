#include "sim/filter_wire.h"

#include <algorithm>

#include "base/byte_order.h"

namespace burnbox::sim::wire {

Writer& Writer::u8(uint8_t value) {
  body_.push_back(value);
  return *this;
}

Writer& Writer::u32(uint32_t value) {
  uint8_t le[4];
  put_le32(le, value);
  body_.insert(body_.end(), le, le + 4);
  return *this;
}

Writer& Writer::guid(const Guid& value) {
  body_.insert(body_.end(), value.bytes.begin(), value.bytes.end());
  return *this;
}

Writer& Writer::bytes(std::span<const uint8_t> value) {
  u32(static_cast<uint32_t>(value.size()));
  body_.insert(body_.end(), value.begin(), value.end());
  return *this;
}

Writer& Writer::text(const std::string& value) {
  return bytes(std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
}

std::vector<uint8_t> Writer::message() const { return message_of(body_); }

std::vector<uint8_t> message_of(std::span<const uint8_t> body) {
  std::vector<uint8_t> out(4 + body.size());
  put_le32(out.data(), static_cast<uint32_t>(body.size()));
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}

bool Reader::take(size_t count, const uint8_t*& out) {
  if (!ok_ || body_.size() - position_ < count) {
    ok_ = false;
    return false;
  }
  out = body_.data() + position_;
  position_ += count;
  return true;
}

uint8_t Reader::u8() {
  const uint8_t* p = nullptr;
  return take(1, p) ? *p : 0;
}

uint32_t Reader::u32() {
  const uint8_t* p = nullptr;
  return take(4, p) ? get_le32(p) : 0;
}

Guid Reader::guid() {
  Guid out;
  const uint8_t* p = nullptr;
  if (take(out.bytes.size(), p)) std::copy_n(p, out.bytes.size(), out.bytes.begin());
  return out;
}

std::vector<uint8_t> Reader::bytes() {
  uint32_t count = u32();
  const uint8_t* p = nullptr;
  if (!take(count, p)) return {};
  return std::vector<uint8_t>(p, p + count);
}

std::string Reader::text() {
  std::vector<uint8_t> raw = bytes();
  return std::string(raw.begin(), raw.end());
}

std::optional<uint32_t> body_length(std::span<const uint8_t, 4> header) {
  uint32_t length = get_le32(header.data());
  if (length > kMaxBody) return std::nullopt;
  return length;
}

std::optional<uint32_t> answer_body_length(std::span<const uint8_t, 4> header) {
  uint32_t length = get_le32(header.data());
  if (length > kMaxAnswerBody) return std::nullopt;
  return length;
}

}  // namespace burnbox::sim::wire
