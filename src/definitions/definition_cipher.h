#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace burnbox::definitions {

// Encrypted custom flash definitions (.dat): AES-192 in cipher block chaining
// mode with an all-zero initialisation vector over the whole file, no padding
// scheme (the length is taken up to the next multiple of 16 with zero bytes).
constexpr size_t kDefinitionKeySize = 24;
constexpr size_t kCipherBlockSize = 16;
using DefinitionKey = std::array<uint8_t, kDefinitionKeySize>;

// The key of the definitions this project ships. A station may set its own
// key in the settings; this is its default.
extern const DefinitionKey kBuiltinDefinitionKey;

// A key written as 48 hexadecimal digits (spaces allowed between bytes).
std::optional<DefinitionKey> parse_definition_key(std::string_view text);

// The key a station's setting names: the built-in key when the setting is
// empty, nullopt when it is not a key (the caller says so; definitions made
// with another key would not decrypt).
std::optional<DefinitionKey> definition_key_from_setting(std::string_view text);

// Definition files are a few hundred bytes; anything far larger is no
// definition and is not read into memory.
constexpr uintmax_t kMaxDefinitionFileSize = 1 << 20;

// Decrypts `cipher` (rounded up to whole blocks with zero bytes) in memory.
std::string decrypt_definition(std::span<const uint8_t> cipher, const DefinitionKey& key);

// Encrypts a definition's text, zero-filled to whole blocks: the inverse of
// decrypt_definition, for making .dat files with a station's own key.
std::string encrypt_definition(std::string_view text, const DefinitionKey& key);

// Reads and decrypts a .dat file; the clear text stays in memory. nullopt when
// the file cannot be read or is larger than kMaxDefinitionFileSize.
std::optional<std::string> decrypt_definition_file(const std::filesystem::path& source, const DefinitionKey& key);

}  // namespace burnbox::definitions
