/*
 * Turns a plain flash definition into an encrypted one, after checking that the result would be
 * usable. The words are sorted into a key and two file names, the text is read and parsed, and
 * only then is the output written. The parse serves the check and the closing summary; what gets
 * encrypted is the text as read. Any failure prints one line to stderr and returns 1 before the
 * output is replaced.
 */
#include "encrypt_definition.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "definitions/custom_definition.h"
#include "definitions/definition_cipher.h"
#include "platform/folders.h"

namespace fs = std::filesystem;
using namespace burnbox;

const char* const kEncryptDefinitionUsage =
    "  encrypt-definition IN.ini OUT.dat [--key HEX]\n"
    "                 encrypt a custom flash definition for the extension folder;\n"
    "                 --key takes 48 hexadecimal digits (default: the built-in key)\n";

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "burnbox-sim encrypt-definition: %s\n", message.c_str());
  return 1;
}

std::optional<std::string> read_text(const fs::path& file, std::string& error) {
  std::error_code code;
  if (!fs::is_regular_file(file, code)) {
    error = "cannot read " + file.string() + ": not a file";
    return std::nullopt;
  }
  // Checked before the read, so that a huge file is not loaded into memory first.
  if (fs::file_size(file, code) > definitions::kMaxDefinitionFileSize) {
    error = file.string() + " is too large for a flash definition";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that failed to open yields an empty text just as an empty file does, so is_open has
  // to tell the two apart.
  if (in.bad() || !in.is_open()) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  return text;
}

}  // namespace

int run_encrypt_definition(int argc, char** args) {
  std::vector<std::string> files;
  definitions::DefinitionKey key = definitions::kBuiltinDefinitionKey;
  for (int i = 0; i < argc; ++i) {
    // The option may stand before, between or after the file names. If it is repeated, the last
    // key counts.
    if (std::strcmp(args[i], "--key") == 0) {
      if (i + 1 >= argc) return fail("--key needs 48 hexadecimal digits");
      std::optional<definitions::DefinitionKey> parsed = definitions::parse_definition_key(args[++i]);
      if (!parsed) return fail("--key needs 48 hexadecimal digits");
      key = *parsed;
    } else {
      files.emplace_back(args[i]);
    }
  }
  if (files.size() != 2) return fail("usage: encrypt-definition IN.ini OUT.dat [--key HEX]");

  std::string error;
  std::optional<std::string> text = read_text(files[0], error);
  if (!text) return fail(error);
  // The reader ends a decrypted definition at its first NUL byte.
  if (text->find('\0') != std::string::npos) return fail(files[0] + " is not a text file");
  flash::CustomDefinition definition = definitions::parse_custom_definition(*text);
  // Refused here, while the plain text is at hand and the message can name the missing entries.
  if (!definition.has_usable_id()) {
    return fail(files[0] +
                " describes no flash: [EXTENSION_TYPE] CUSTOM_FLASH must be 1 and [FLASH_ID] must hold "
                "the flash's MANU_ID, INSTRUCTION and DEVICE_ID");
  }
  // The replacement is atomic, so an existing output file is not left half written when the write
  // fails.
  if (!platform::replace_file_atomically(files[1], definitions::encrypt_definition(*text, key))) {
    return fail("cannot write " + files[1]);
  }
  std::printf("%s: \"%s\", ID %02X %02X %02X, %u bytes of flash\n", files[1].c_str(), definition.name.c_str(),
              definition.id[0], definition.id[1], definition.id[2], definition.flash_size);
  return 0;
}
