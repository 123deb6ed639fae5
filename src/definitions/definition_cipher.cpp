#include "definitions/definition_cipher.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace burnbox::definitions {

const DefinitionKey kBuiltinDefinitionKey = {0x93, 0x01, 0xAD, 0xB6, 0xA3, 0x8C, 0x67, 0xE3, 0x1F, 0x99, 0x6B, 0x16,
                                             0x6E, 0xFD, 0x51, 0x3F, 0xB9, 0x10, 0x06, 0x59, 0x50, 0x76, 0x16, 0xC9};

namespace {

// nettle takes the key and the vector as bare pointers without lengths, so a size mismatch must
// fail here and not read past an array.
static_assert(kDefinitionKeySize == AES192_KEY_SIZE);
static_assert(kCipherBlockSize == AES_BLOCK_SIZE);

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// nettle's chaining modes call the block cipher through this exact type.
void decrypt_block(const void* context, size_t length, uint8_t* dst, const uint8_t* src) {
  aes192_decrypt(static_cast<const aes192_ctx*>(context), length, dst, src);
}

void encrypt_block(const void* context, size_t length, uint8_t* dst, const uint8_t* src) {
  aes192_encrypt(static_cast<const aes192_ctx*>(context), length, dst, src);
}

std::vector<uint8_t> zero_filled(std::span<const uint8_t> bytes) {
  // Rounds up to whole blocks: 17 bytes give 32 / 16 * 16 = 32, while 16 stay 16 and 0 stay 0.
  size_t rounded = (bytes.size() + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize;
  std::vector<uint8_t> buffer(rounded, 0);
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return buffer;
}

}  // namespace

std::optional<DefinitionKey> parse_definition_key(std::string_view text) {
  DefinitionKey key{};
  size_t digits = 0;
  for (char c : text) {
    if (c == ' ') continue;
    int digit = hex_digit(c);
    // The count is checked before the store below, so a 49th digit is refused instead of landing
    // past the key's end.
    if (digit < 0 || digits >= 2 * kDefinitionKeySize) return std::nullopt;
    // The first digit of a pair ends up in the high half: A then 7 gives 0x0A, then 0xA7.
    key[digits / 2] = static_cast<uint8_t>((key[digits / 2] << 4) | digit);
    ++digits;
  }
  if (digits != 2 * kDefinitionKeySize) return std::nullopt;
  return key;
}

std::string decrypt_definition(std::span<const uint8_t> cipher, const DefinitionKey& key) {
  std::vector<uint8_t> buffer = zero_filled(cipher);
  aes192_ctx context{};
  aes192_set_decrypt_key(&context, key.data());
  // cbc_decrypt overwrites the vector as it goes, so each call needs a fresh one.
  uint8_t iv[kCipherBlockSize] = {};
  std::string plain(buffer.size(), '\0');
  cbc_decrypt(&context, decrypt_block, kCipherBlockSize, iv, buffer.size(), reinterpret_cast<uint8_t*>(plain.data()),
              buffer.data());
  return plain;
}

std::string encrypt_definition(std::string_view text, const DefinitionKey& key) {
  std::vector<uint8_t> buffer = zero_filled({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  aes192_ctx context{};
  aes192_set_encrypt_key(&context, key.data());
  uint8_t iv[kCipherBlockSize] = {};
  std::string cipher(buffer.size(), '\0');
  cbc_encrypt(&context, encrypt_block, kCipherBlockSize, iv, buffer.size(), reinterpret_cast<uint8_t*>(cipher.data()),
              buffer.data());
  return cipher;
}

std::optional<std::string> decrypt_definition_file(const std::filesystem::path& source, const DefinitionKey& key) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return std::nullopt;
  uintmax_t size = std::filesystem::file_size(source, error);
  if (error || size > kMaxDefinitionFileSize) return std::nullopt;
  std::ifstream in(source, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> cipher((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file can grow between the size query and the read, so the bytes in hand are measured too.
  if (in.bad() || cipher.size() > kMaxDefinitionFileSize) return std::nullopt;
  return decrypt_definition(cipher, key);
}

std::optional<DefinitionKey> definition_key_from_setting(std::string_view text) {
  if (text.find_first_not_of(" \t") == std::string_view::npos) return kBuiltinDefinitionKey;
  return parse_definition_key(text);
}

}  // namespace burnbox::definitions
