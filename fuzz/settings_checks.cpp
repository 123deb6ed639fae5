/*
 * Edits a settings text in memory and, on request, in a file, and checks after each edit that
 * nothing else changed. check_settings splits the input into edits and text, parses the text and
 * gathers names from it. check_edit takes a Reading of all those names before and after an edit
 * and lets compare find differences outside the edited place, then does the same against a fresh
 * parse. check_file_edit repeats a single set through the profile functions, starting from the
 * original text.
 */
#include "settings_checks.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/profile_document.h"

namespace burnbox::fuzz {

namespace {

namespace fs = std::filesystem;
using platform::ProfileDocument;
using namespace std::string_literals;

constexpr std::string_view kSpaces = " \t\r\n\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Caps the names taken from the text at eight sections and eight keys, which bounds a Reading to
// 15 x 16 = 240 values however long the text is.
constexpr size_t kMaxNamesFromText = 8;
constexpr size_t kEditBytes = 4;
constexpr const char* kSettingsFile = "fuzz-setting.ini";

// Names a settings file holds, and names no profile line can hold (those
// edits must be refused).
const std::vector<std::string> kSections = {"SETTING", "DEVICE", " string ", "a", "S]x", "S\nT", "\xEF\xBB\xBF[x"};
// The s suffix keeps the NUL in the last key; a plain literal would end before it.
const std::vector<std::string> kKeys = {"Bin", "VID_1", " devicesetcount ", "b", "a=b", ";c", "[k", "k\0"s};
// Plain entries stand first in each list because check_edit recognises them by index. A new plain
// value belongs before "two\nlines", with kPlainValues raised to match.
const std::vector<std::string> kValues = {
    "1", "0",          "new.bin",    " spaced ", "\"q u\"", "", "a=b", "[X]", "\xEF\xBB\xBF[SETTING]",
    "é", "two\nlines", "nul\0here"s, "cr\r"};
// The plain ones: an edit with these must be accepted.
constexpr size_t kPlainSections = 4, kPlainKeys = 4, kPlainValues = 10;

// Text of nothing but spaces gives an empty view. The result points into the argument, so it must
// not outlive it.
std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// Outer spaces do not count, so " string " and "string" are one name here, and an edit to either
// excuses changes in both.
bool same_name(std::string_view a, std::string_view b) { return iequals(trimmed(a), trimmed(b)); }

// Section and key names the text's lines hold, read roughly as a person would.
void names_in_text(std::string_view text, std::vector<std::string>& sections, std::vector<std::string>& keys) {
  bool first = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A byte order mark is dropped on the first line only; later on it is part of the line.
    if (first && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
    first = false;
    // The line ends at its first NUL, whatever follows.
    line = trimmed(line.substr(0, line.find('\0')));
    // A line that opens with '[' but has no ']' is not a section; with a '=' in it, it still gives
    // a key.
    if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
      // The vector already holds the fixed names, so the limit adds their number.
      if (sections.size() < kSections.size() + kMaxNamesFromText) {
        sections.emplace_back(line.substr(1, line.find(']') - 1));
      }
    } else if (line.find('=') != std::string_view::npos && keys.size() < kKeys.size() + kMaxNamesFromText) {
      // The part before '=' is kept untrimmed: "Bin = 1" gives "Bin ", which tries the document
      // with spaces around names.
      keys.emplace_back(line.substr(0, line.find('=')));
    }
  }
}

// Starts with the fixed lists and has the text's names added behind them, which keeps the plain
// entries at their indices.
struct Names {
  std::vector<std::string> sections = kSections;
  std::vector<std::string> keys = kKeys;
};

// Everything a reader can see of the names: per section whether it is there
// and its keys, per section and key the value.
struct Reading {
  std::vector<bool> has;
  std::vector<std::vector<std::string>> keys;
  // Stored section by section: with 8 keys, section 2 and key 3 are at 2 * 8 + 3 = 19. No value
  // and an empty value are different readings.
  std::vector<std::optional<std::string>> values;  // sections x keys
};

// The get_string and get_int results are not recorded; those calls only run the code, get_string
// with a last argument from 1 to 9.
Reading read(const ProfileDocument& document, const Names& names) {
  Reading reading;
  for (const std::string& section : names.sections) {
    reading.has.push_back(document.has_section(section));
    reading.keys.push_back(document.keys(section));
    for (const std::string& key : names.keys) {
      reading.values.push_back(document.raw_value(section, key));
      (void)document.get_string(section, key, " default ", 1 + key.size() % 9);
      (void)document.get_int(section, key, -1);
    }
  }
  return reading;
}

std::string show(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) shown += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, c) : format("\\x%02X", c);
  return "\"" + shown + "\"";
}

// The first name pair whose reading differs, outside what the edit may change.
Finding compare(const Reading& before, const Reading& after, const Names& names, std::string_view what,
                const std::string* edited_section, const std::string* edited_key) {
  // Both readings must come from the same names, as values are matched by index. Null for both
  // edited names means that nothing may differ; a section with a null key means the whole section
  // may.
  const size_t key_count = names.keys.size();
  for (size_t s = 0; s < names.sections.size(); ++s) {
    const bool section_edited = edited_section != nullptr && same_name(names.sections[s], *edited_section);
    if (section_edited && edited_key == nullptr) continue;
    // In the edited section the key list may rightly change, so only the values of its other keys
    // are compared below.
    if (!section_edited && (before.has[s] != after.has[s] || before.keys[s] != after.keys[s])) {
      return format("%s: section %s reads differently", std::string(what).c_str(), show(names.sections[s]).c_str());
    }
    for (size_t k = 0; k < key_count; ++k) {
      if (section_edited && same_name(names.keys[k], *edited_key)) continue;
      if (before.values[s * key_count + k] != after.values[s * key_count + k]) {
        return format("%s: [%s] %s reads %s instead of %s", std::string(what).c_str(), show(names.sections[s]).c_str(),
                      show(names.keys[k]).c_str(), show(after.values[s * key_count + k].value_or("(none)")).c_str(),
                      show(before.values[s * key_count + k].value_or("(none)")).c_str());
      }
    }
  }
  return std::nullopt;
}

// The modulo makes any byte a valid index, which needs a list that is not empty; the fixed names
// see to that.
const std::string& pick(const std::vector<std::string>& list, uint8_t index) { return list[index % list.size()]; }

Finding check_edit(ProfileDocument& document, const Names& names, const uint8_t* edit) {
  const std::string& section = pick(names.sections, edit[1]);
  const std::string& key = pick(names.keys, edit[2]);
  const std::string& value = pick(kValues, edit[3]);
  const std::string text_before = document.text();
  const Reading before = read(document, names);
  std::string what;
  switch (edit[0] % 3) {
    case 0: {
      what = "set [" + show(section) + "] " + show(key) + " = " + show(value) + " in " + show(text_before);
      // Takes the same remainders as pick(). With 7 sections, byte 9 means index 2, a plain name.
      // Only an edit with all three parts plain is bound to be accepted.
      const bool plain = edit[1] % names.sections.size() < kPlainSections && edit[2] % names.keys.size() < kPlainKeys &&
                         edit[3] % kValues.size() < kPlainValues;
      if (!document.set(section, key, value)) {
        if (plain) return what + ": refused";
        if (document.text() != text_before) return what + ": refused, yet the text changed";
        return std::nullopt;
      }
      // Spaces around a value are not kept, so " spaced " must read back as "spaced"; quotes must
      // stay.
      if (document.raw_value(section, key) != std::string(trimmed(value))) return what + ": does not read back";
      if (Finding changed = compare(before, read(document, names), names, what, &section, &key)) return changed;
      break;
    }
    case 1:
      what = "erase [" + show(section) + "] " + show(key) + " in " + show(text_before);
      document.erase_key(section, key);
      // Tests for presence, so a key left behind with an empty value also counts as still there.
      if (document.raw_value(section, key)) return what + ": still there";
      if (Finding changed = compare(before, read(document, names), names, what, &section, &key)) return changed;
      break;
    default:
      what = "erase [" + show(section) + "] in " + show(text_before);
      document.erase_section(section);
      if (document.has_section(section)) return what + ": still there";
      if (Finding changed = compare(before, read(document, names), names, what, &section, nullptr)) return changed;
      break;
  }
  // Finds an edit that is right in memory but whose text means something else, such as a value
  // that parses as a section line.
  const Reading edited = read(document, names);
  if (Finding differs = compare(edited, read(ProfileDocument::parse(document.text()), names), names,
                                what + ", then read afresh from " + show(document.text()), nullptr, nullptr)) {
    return differs;
  }
  return std::nullopt;
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One edit through the file, as the windows and dialogs write: the value
// reads back from the file, in the file's encoding; a refused or failed write
// leaves the file's bytes as they were.
Finding check_file_edit(std::string_view text, const uint8_t* edit) {
  // Picks from the fixed lists alone, so the same edit bytes can mean other names here than in
  // check_edit.
  const std::string& section = pick(kSections, edit[1]);
  const std::string& key = pick(kKeys, edit[2]);
  const std::string& value = pick(kValues, edit[3]);
  const fs::path file = platform::program_folder() / kSettingsFile;
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
  const std::string what =
      "the file " + show(text) + ": set [" + show(section) + "] " + show(key) + " = " + show(value);
  // FF FE is the byte order mark of little-endian UTF-16. The edit may neither drop it nor add
  // one.
  const bool utf16 = text.starts_with("\xFF\xFE");
  if (!platform::write_private_profile_string(file, section, key, value)) {
    if (file_bytes(file) != text) return what + ": refused, yet the file changed";
    return std::nullopt;
  }
  const std::string written = file_bytes(file);
  if (utf16 != written.starts_with("\xFF\xFE")) return what + ": the file changed its encoding";
  // The file is read anew, so the value must have reached the disk.
  if (platform::read_profile(file).raw_value(section, key) != std::string(trimmed(value))) {
    return what + ": does not read back from " + show(written);
  }
  return std::nullopt;
}

}  // namespace

Finding check_settings(Input input) {
  if (input.empty()) return std::nullopt;
  size_t edits = input[0] & 7;
  const bool through_file = (input[0] & 0x80) != 0;
  // Byte 0x82 means two edits and one through the file: 3 * 4 = 12 bytes, so the text starts at
  // byte 13.
  const size_t edit_bytes = (edits + (through_file ? 1 : 0)) * kEditBytes;
  if (input.size() < 1 + edit_bytes) return std::nullopt;
  const uint8_t* edit = input.data() + 1;
  const std::string text(reinterpret_cast<const char*>(input.data()) + 1 + edit_bytes, input.size() - 1 - edit_bytes);

  ProfileDocument document = ProfileDocument::parse(text);
  // Checked before any edit, because later checks take document.text() as the true state.
  if (document.text() != text) return "the text " + show(text) + " comes back as " + show(document.text());
  Names names;
  names_in_text(text, names.sections, names.keys);
  // Edits build on each other in one document. After the loop, edit points at the four bytes meant
  // for the file.
  for (size_t i = 0; i < edits; ++i, edit += kEditBytes) {
    if (Finding finding = check_edit(document, names, edit)) return finding;
  }
  if (through_file) return check_file_edit(text, edit);
  return std::nullopt;
}

}  // namespace burnbox::fuzz
