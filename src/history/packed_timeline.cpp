#include "history/packed_timeline.h"

#include <array>
#include <cstdint>

#include "base/job_timeline.h"

namespace burnbox::history {
namespace {

constexpr char kFormat = 1;
constexpr uint8_t kLiteralName = 0;

// Tag 1 + 2 * phase + wait stands for the phase's own name, or its name
// with "_wait" for its specified waits.
std::string known_name(size_t phase, bool wait) {
  const std::string name = timeline::phase_name(static_cast<timeline::Phase>(phase));
  return wait ? name + "_wait" : name;
}

uint8_t tag_of(const TimelineEntry& entry) {
  for (size_t phase = 0; phase < timeline::kPhaseCount; ++phase) {
    if (entry.phase == known_name(phase, entry.wait)) return static_cast<uint8_t>(1 + 2 * phase + (entry.wait ? 1 : 0));
  }
  return kLiteralName;
}

void put_number(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool at_end() const { return at_ == bytes_.size(); }
  std::optional<uint8_t> byte() {
    if (at_end()) return std::nullopt;
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  std::optional<uint64_t> number() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      std::optional<uint8_t> next = byte();
      if (!next) return std::nullopt;
      value |= static_cast<uint64_t>(*next & 0x7F) << shift;
      if ((*next & 0x80) == 0) return value;
    }
    return std::nullopt;
  }
  std::optional<std::string> text(uint64_t length) {
    if (length > bytes_.size() - at_) return std::nullopt;
    std::string out = bytes_.substr(at_, length);
    at_ += length;
    return out;
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

std::optional<TimelineEntry> read_entry(Reader& in) {
  std::optional<uint8_t> tag = in.byte();
  if (!tag) return std::nullopt;
  TimelineEntry entry;
  if (*tag == kLiteralName) {
    std::optional<uint64_t> length = in.number();
    std::optional<std::string> name = length ? in.text(*length) : std::nullopt;
    std::optional<uint8_t> wait = in.byte();
    if (!name || !wait || *wait > 1) return std::nullopt;
    entry.phase = *name;
    entry.wait = *wait == 1;
  } else {
    const size_t phase = (*tag - 1) / 2;
    if (phase >= timeline::kPhaseCount) return std::nullopt;
    entry.wait = (*tag - 1) % 2 == 1;
    entry.phase = known_name(phase, entry.wait);
  }
  std::optional<uint64_t> ms = in.number();
  if (!ms) return std::nullopt;
  entry.ms = *ms;
  return entry;
}

}  // namespace

std::string pack_timeline(const std::vector<TimelineEntry>& timeline) {
  std::string out(1, kFormat);
  for (const TimelineEntry& entry : timeline) {
    const uint8_t tag = tag_of(entry);
    out.push_back(static_cast<char>(tag));
    if (tag == kLiteralName) {
      put_number(out, entry.phase.size());
      out += entry.phase;
      out.push_back(entry.wait ? 1 : 0);
    }
    put_number(out, entry.ms);
  }
  return out;
}

std::optional<std::vector<TimelineEntry>> unpack_timeline(const std::string& packed) {
  Reader in(packed);
  if (in.byte() != static_cast<uint8_t>(kFormat)) return std::nullopt;
  std::vector<TimelineEntry> timeline;
  while (!in.at_end()) {
    std::optional<TimelineEntry> entry = read_entry(in);
    if (!entry) return std::nullopt;
    timeline.push_back(std::move(*entry));
  }
  return timeline;
}

}  // namespace burnbox::history
