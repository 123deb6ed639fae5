/*
 * Splits one fuzz input into a key and a body, then takes the body either as a definition's plain
 * text or as the raw bytes of a .dat file. Both paths compare whole parses and return the first
 * difference as a sentence holding the input and the two readings. The plain path also writes
 * fuzz.dat below the current program folder and loads it back, so the program folder must be set
 * beforehand to one that holds no other definition and is not shared with a parallel run.
 */
#include "definition_checks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/text.h"
#include "definitions/custom_definition.h"
#include "definitions/custom_definition_list.h"
#include "definitions/definition_cipher.h"
#include "definitions/definition_text.h"
#include "platform/folders.h"

namespace burnbox::fuzz {

namespace {

namespace fs = std::filesystem;
using flash::CustomDefinition;

// The longest name a definition keeps: its buffer's 260 characters less one.
constexpr size_t kMaxNameUnits = 259;

// Quotes bytes for a finding. The backslash is escaped too, so an escape can be read only one way:
// a newline shows as \x0A, a backslash as \x5C.
std::string show(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) shown += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, c) : format("\\x%02X", c);
  return "\"" + shown + "\"";
}

std::string describe(const CustomDefinition& d) {
  std::string text = format("%s ID %02X%02X%02X size 0x%X status bytes %d commands", show(d.name).c_str(), d.id[0],
                            d.id[1], d.id[2], d.flash_size, d.register_status_count);
  for (uint8_t command : d.commands) text += format(" %02X", command);
  return text;
}

bool same(const CustomDefinition& a, const CustomDefinition& b) {
  return a.name == b.name && a.id == b.id && a.commands == b.commands && a.flash_size == b.flash_size &&
         a.register_status_count == b.register_status_count;
}

// The length is counted in UTF-16 units, not in UTF-8 bytes: a character outside the basic plane
// takes two of the 259.
Finding check_parse(const CustomDefinition& d, std::string_view about) {
  if (utf8_to_utf16(d.name).size() > kMaxNameUnits) return std::string(about) + ": a name longer than its buffer";
  return std::nullopt;
}

Finding check_plain(std::string_view text, const definitions::DefinitionKey& key) {
  const std::string about = "the definition " + show(text);
  const CustomDefinition plain = definitions::parse_custom_definition(text);
  if (Finding finding = check_parse(plain, about)) return finding;
  const std::string cipher = definitions::encrypt_definition(text, key);
  // Encryption works on whole blocks, so the result may be longer than the text but never shorter.
  if (cipher.size() % definitions::kCipherBlockSize != 0 || cipher.size() < text.size()) {
    return about + format(" encrypts to %zu bytes", cipher.size());
  }
  const std::string decrypted =
      definitions::decrypt_definition({reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size()}, key);
  // The decrypted text keeps the fill of the last block, so the text has to be its beginning and
  // what follows has to be NUL bytes.
  if (!decrypted.starts_with(text) || std::any_of(decrypted.begin() + static_cast<std::ptrdiff_t>(text.size()),
                                                  decrypted.end(), [](char c) { return c != '\0'; })) {
    return about + " does not decrypt to itself";
  }
  // Parses the text with its trailing NULs still on, which must not change any field.
  const CustomDefinition read = definitions::parse_custom_definition(decrypted);
  if (!same(plain, read)) return about + " reads " + describe(plain) + ", encrypted " + describe(read);

  // As the engine finds it: a .dat file in the extension folder.
  const fs::path folder = definitions::extension_folder(platform::program_folder());
  std::error_code error;
  fs::create_directories(folder, error);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // loader opens it. Truncation drops the tail of a longer earlier input.
  std::ofstream(folder / "fuzz.dat", std::ios::binary | std::ios::trunc)
      .write(cipher.data(), static_cast<std::streamsize>(cipher.size()));
  const flash::DefinitionList list = definitions::load_custom_definitions(platform::program_folder(), key);
  if (list.size() != 1) return about + format(": the extension folder gave %zu definitions", list.size());
  if (!same(plain, list.front())) return about + " reads " + describe(plain) + ", as a file " + describe(list.front());
  return std::nullopt;
}

Finding check_cipher(std::string_view cipher, const definitions::DefinitionKey& key) {
  const std::string about = "the .dat " + show(cipher);
  const std::string decrypted =
      definitions::decrypt_definition({reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size()}, key);
  const CustomDefinition read = definitions::parse_custom_definition(decrypted);
  if (Finding finding = check_parse(read, about)) return finding;
  const std::string text = definitions::definition_text(decrypted);
  // Taking the readable text a second time must change nothing, or saving and reopening a
  // definition would alter it.
  if (definitions::definition_text(text) != text) return about + ": its readable text " + show(text) + " is not stable";
  const CustomDefinition again = definitions::parse_custom_definition(text);
  if (!same(read, again)) return about + " reads " + describe(read) + ", its readable text " + describe(again);
  return std::nullopt;
}

}  // namespace

Finding check_definition(Input input) {
  if (input.empty()) return std::nullopt;
  const uint8_t options = input[0];
  Input rest = input.subspan(1);
  definitions::DefinitionKey key = definitions::kBuiltinDefinitionKey;
  if ((options & 1) != 0) {
    // An input too short for its key is skipped, not reported. With byte 0 at 3, the key bytes
    // come next and the remainder goes to check_cipher.
    if (rest.size() < key.size()) return std::nullopt;
    std::copy_n(rest.begin(), key.size(), key.begin());
    rest = rest.subspan(key.size());
  }
  const std::string_view bytes(reinterpret_cast<const char*>(rest.data()), rest.size());
  return (options & 2) != 0 ? check_cipher(bytes, key) : check_plain(bytes, key);
}

}  // namespace burnbox::fuzz
