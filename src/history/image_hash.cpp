/*
 * Computes SHA-256 digests with Nettle and writes them as lower-case hex, either from bytes in
 * memory or from a file read in 64 KiB pieces, so that a large file is not loaded whole.
 */
#include "history/image_hash.h"

#include <nettle/sha2.h>

#include <array>
#include <fstream>

namespace burnbox::history {
namespace {

std::string hex(std::span<const uint8_t> digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    // High half first, so 0x3a becomes "3a".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

}  // namespace

std::string sha256_hex(std::span<const uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return hex(digest);
}

std::string file_sha256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  sha256_ctx context;
  sha256_init(&context);
  std::array<char, 65536> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    // The last read usually comes up short and sets the fail state, yet its bytes still count:
    // 100000 bytes arrive as 65536 and then 34464.
    const std::streamsize got = in.gcount();
    if (got > 0) sha256_update(&context, static_cast<size_t>(got), reinterpret_cast<const uint8_t*>(buffer.data()));
  }
  // Reaching the end sets failbit too, so bad() is what tells a read error from a finished file.
  if (in.bad()) return {};
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return hex(digest);
}

}  // namespace burnbox::history
