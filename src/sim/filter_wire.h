#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/guid.h"
#include "base/status.h"

// The messages that carry a capture filter's requests between an emulated
// filter in another process (a COM filter under wine) and the bench that
// answers them. A message is a 32-bit little-endian body length followed by
// the body; every request body starts with its operation, every answer body
// with its status.
namespace burnbox::sim::wire {

enum class Operation : uint8_t {
  kHello = 1,          // token: the first request of every connection
  kList = 2,           // the video inputs and device records the bench shows now
  kOpen = 3,           // device path -> filter handle and the interfaces it offers
  kKsProperty = 4,     // handle, KSP_NODE fields, buffer size, value -> bytes returned, value
  kNumNodes = 5,       // handle -> count
  kNodeType = 6,       // handle, index -> type
  kNodeName = 7,       // handle, index -> name
  kTunnelSend = 8,     // handle, code, packet
  kTunnelReceive = 9,  // handle, code, buffer size -> buffer
  kClose = 10,         // handle
  kNodePlace = 11,     // instance id -> place flags, parent's instance id, address
  kVideoFormats = 12,  // handle -> count, then fourcc, width, height of each
  kVideoStart = 13,    // handle, fourcc, width, height: the camera streams in that format
  kVideoFrame = 14,    // handle, first wanted number -> fourcc, width, height, number, bytes
  kVideoStop = 15,     // handle
  // The bench's USB tree, for a system that has none for the emulated
  // cameras (wine). A hub is named by its root hub's index and the ports
  // that lead to it from there (bytes); its ports are numbered from 1.
  kRootHubCount = 16,   // -> count
  kHubPortCount = 17,   // root, ports -> count
  kHubConnection = 18,  // root, ports, port -> connected, is a hub, device descriptor (18 bytes)
  kHubAttached = 19,    // root, ports, port -> whether a hub is attached, its instance id
  kHubDescriptor = 20,  // root, ports, port, value, index, length -> the device's bytes
};

// What the place answer of a device node carries, as bits of its flags.
constexpr uint8_t kPlaceHasParent = 1;
constexpr uint8_t kPlaceHasAddress = 2;

// Interfaces of an opened filter, as bits of the open answer.
constexpr uint8_t kOffersKsControl = 1;
constexpr uint8_t kOffersTopology = 2;
constexpr uint8_t kOffersTunnel = 4;

// Bodies are small (a 4096-byte control at most); anything much larger is a
// peer that does not speak this protocol.
constexpr uint32_t kMaxBody = 64 * 1024;
// Answers may carry a video frame (640 x 480 YUY2 is 600 KiB).
constexpr uint32_t kMaxAnswerBody = 2 * 1024 * 1024;

// Builds a body.
class Writer {
 public:
  Writer& u8(uint8_t value);
  Writer& u32(uint32_t value);
  Writer& status(Status value) { return u32(static_cast<uint32_t>(value)); }
  Writer& guid(const Guid& value);
  Writer& bytes(std::span<const uint8_t> value);  // length, then the bytes
  Writer& text(const std::string& value);         // as bytes
  // The message: body length, then the body.
  std::vector<uint8_t> message() const;
  const std::vector<uint8_t>& body() const { return body_; }

 private:
  std::vector<uint8_t> body_;
};

// Reads a body; any read past its end fails the reader for good, and every
// later read gives zeros, so a caller checks ok() once at the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> body) : body_(body) {}
  uint8_t u8();
  uint32_t u32();
  Status status() { return static_cast<Status>(u32()); }
  Guid guid();
  std::vector<uint8_t> bytes();
  std::string text();
  bool ok() const { return ok_; }
  bool at_end() const { return ok_ && position_ == body_.size(); }

 private:
  bool take(size_t count, const uint8_t*& out);
  std::span<const uint8_t> body_;
  size_t position_ = 0;
  bool ok_ = true;
};

// A body as a message: its length, then the body.
std::vector<uint8_t> message_of(std::span<const uint8_t> body);

// The body length at the start of a message header (4 bytes); nullopt when
// it exceeds kMaxBody.
std::optional<uint32_t> body_length(std::span<const uint8_t, 4> header);
// The same for an answer, up to kMaxAnswerBody.
std::optional<uint32_t> answer_body_length(std::span<const uint8_t, 4> header);

}  // namespace burnbox::sim::wire
