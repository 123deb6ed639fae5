/*
 * Checks the bench description reader in two ways: against a second, plainer reading of numbers
 * and sizes, and against its own writer. The input is first taken line by line for its values,
 * whether or not it parses as a whole; then it is parsed, formatted, parsed again and the two
 * descriptions are compared field by field. An empty finding means that the input passed, and
 * otherwise the text names the first disagreement, with the input's bytes made printable. No state
 * is kept between calls.
 */
#include "bench_checks.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"
#include "sim/bench_description.h"

namespace burnbox::fuzz {

namespace {

using sim::BenchDescription;
using sim::CameraConfig;

// The loop variable is unsigned so that a byte such as 0xFF shows as \xFF and not as a negative
// number. A backslash is escaped too, as \x5C, so that it can't be taken for the start of an
// escape.
std::string show(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) shown += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, c) : format("\\x%02X", c);
  return "\"" + shown + "\"";
}

// The numbers of a description worked out in 128 bits, where nothing a
// description can write overflows before it is compared.
__extension__ typedef unsigned __int128 Wide;

std::optional<Wide> wide_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned base = 10;
  // A bare "0x" fails the length test, stays decimal and is then refused at its 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  Wide value = 0;
  for (char c : text) {
    unsigned digit = c >= '0' && c <= '9'                 ? unsigned(c - '0')
                     : base == 16 && c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                     : base == 16 && c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                          : 99;
    if (digit == 99) return std::nullopt;
    value = value * base + digit;
    // The rest of the text goes unread here, bad digits included. That changes no answer, since
    // both callers refuse a value this large just as they refuse nullopt.
    if (value > UINT64_MAX) return value;  // already too large for any field; stop before 128 bits wrap
  }
  return value;
}

std::optional<uint64_t> expected_number(std::string_view text) {
  std::optional<Wide> n = wide_number(text);
  if (!n || *n > UINT64_MAX) return std::nullopt;
  return static_cast<uint64_t>(*n);
}

// An optional K or M suffix scales the number: "4M" gives 4 * 1048576 = 4194304, while "4096M" is
// 2^32, one past the limit, and is refused. A lone "K" leaves an empty number, refused as well.
std::optional<uint32_t> expected_size(std::string_view text) {
  Wide unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
  if (unit != 1) text.remove_suffix(1);
  std::optional<Wide> n = wide_number(text);
  if (!n || *n > UINT64_MAX || *n * unit > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*n * unit);
}

template <typename T>
std::string shown_value(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "(refused)";
}

// Each value is read both as a number and as a size, even if its field holds plain text, so the
// two readers must agree on refusals too: two empty optionals compare equal.
Finding check_values(std::string_view text) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes all that is left, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string value = trim(line.substr(equals + 1));
    if (sim::parse_number(value) != expected_number(value)) {
      return "the number " + show(value) + " reads " + shown_value(sim::parse_number(value)) + ", not " +
             shown_value(expected_number(value));
    }
    if (sim::parse_size(value) != expected_size(value)) {
      return "the size " + show(value) + " reads " + shown_value(sim::parse_size(value)) + ", not " +
             shown_value(expected_size(value));
    }
  }
  return std::nullopt;
}

bool same_part(const sim::FlashPart& a, const sim::FlashPart& b) {
  // The names are compared by content, as == would compare addresses.
  return a.type == b.type && std::strcmp(a.name, b.name) == 0 && a.size == b.size &&
         a.command_class == b.command_class && a.id_9f == b.id_9f && a.id_90 == b.id_90 && a.id_ab == b.id_ab &&
         a.bus == b.bus;
}

// The faults a description keeps: the status, count and selector of a failing
// transfer mean nothing without one, and are not written then.
bool same_faults(const sim::FaultPlan& a, const sim::FaultPlan& b) {
  // Looking at a alone is enough: if b's fail_transfer differs, the return below reports it.
  if (a.fail_transfer != 0 &&
      (a.fail_status != b.fail_status || a.fail_count != b.fail_count || a.fail_selector != b.fail_selector)) {
    return false;
  }
  return a.serial == b.serial && a.fail_transfer == b.fail_transfer && a.drop_at == b.drop_at &&
         a.stuck_busy == b.stuck_busy && a.bad_checksum == b.bad_checksum && a.not_ready == b.not_ready;
}

bool same_registers(const CameraConfig& a, const CameraConfig& b) {
  // Equal sizes keep the index valid for b; the same registers in another order count as a change.
  if (a.registers.size() != b.registers.size()) return false;
  for (size_t i = 0; i < a.registers.size(); ++i) {
    if (a.registers[i].address != b.registers[i].address || a.registers[i].value != b.registers[i].value) return false;
  }
  return true;
}

bool same_camera(const CameraConfig& a, const CameraConfig& b) {
  return a.id == b.id && a.hub == b.hub && a.port == b.port && a.chip == b.chip && same_registers(a, b) &&
         same_part(a.part, b.part) && a.flash_file == b.flash_file && a.block == b.block &&
         a.transport == b.transport && a.xu == b.xu && a.second_function == b.second_function &&
         a.virtual_camera == b.virtual_camera && a.setup_class == b.setup_class && a.sizes == b.sizes &&
         a.protection == b.protection && a.trace == b.trace && same_faults(a.faults, b.faults);
}

Finding compare(const BenchDescription& a, const BenchDescription& b) {
  if (a.next_id != b.next_id) return std::string("next-id changed");
  if (a.hubs.size() != b.hubs.size()) return std::string("the number of hubs changed");
  for (size_t i = 0; i < a.hubs.size(); ++i) {
    if (a.hubs[i].name != b.hubs[i].name || a.hubs[i].root_port != b.hubs[i].root_port ||
        a.hubs[i].ports != b.hubs[i].ports) {
      return "hub " + a.hubs[i].name + " changed";
    }
  }
  if (a.cameras.size() != b.cameras.size()) return std::string("the number of cameras changed");
  for (size_t i = 0; i < a.cameras.size(); ++i) {
    if (!same_camera(a.cameras[i], b.cameras[i])) return "camera " + a.cameras[i].label() + " changed";
  }
  return std::nullopt;
}

}  // namespace

Finding check_bench(Input input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  if (Finding finding = check_values(text)) return finding;
  std::string error;
  std::optional<BenchDescription> bench = sim::parse_bench_description(text, "bench.txt", error);
  if (!bench) {
    // Refusing the input is a normal result, but only with a message.
    if (error.empty()) return "the description " + show(text) + " was refused without a message";
    return std::nullopt;
  }
  const std::string formatted = sim::format_bench_description(*bench);
  std::optional<BenchDescription> again = sim::parse_bench_description(formatted, "bench.txt", error);
  if (!again) return "the description " + show(text) + " formats into " + show(formatted) + ", refused: " + error;
  if (Finding changed = compare(*bench, *again)) {
    return "the description " + show(text) + " formats into " + show(formatted) + ", where " + *changed;
  }
  // Comparing the texts also catches a difference in what is written that compare does not look
  // at.
  if (sim::format_bench_description(*again) != formatted) return "the description " + show(text) + " formats unstably";
  return std::nullopt;
}

}  // namespace burnbox::fuzz
