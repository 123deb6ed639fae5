#include "definitions/custom_definition_list.h"

#include <algorithm>
#include <vector>

#include "base/trace.h"
#include "platform/folders.h"

namespace burnbox::definitions {

namespace fs = std::filesystem;

namespace {

bool is_definition_file(const fs::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  if (name.empty() || name.front() == '.') return false;
  std::error_code error;
  // Only regular files: reading a pipe or a device would never end.
  if (!entry.is_regular_file(error)) return false;
  // Looks for "dat" within the extension, case-sensitively: "a.dat" and "a.data" pass, "a.DAT" and
  // "a.bin" do not.
  return !entry.path().stem().empty() && entry.path().extension().string().find("dat") != std::string::npos;
}

}  // namespace

fs::path extension_folder(const fs::path& program_folder) { return program_folder / "extension"; }

flash::DefinitionList load_custom_definitions(const fs::path& program_folder, const DefinitionKey& key) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(extension_folder(program_folder), error), end; !error && it != end;
       it.increment(error)) {
    if (is_definition_file(*it)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  flash::DefinitionList list;
  for (const fs::path& file : files) {
    std::optional<std::string> text = decrypt_definition_file(file, key);
    if (!text) {
      trace("custom flash definition %s cannot be read\n", file.string().c_str());
      continue;
    }
    list.push_back(parse_custom_definition(*text));
    list.back().source = file;
  }
  return list;
}

flash::DefinitionLoader station_definitions(const DefinitionKey& key) {
  return [key] { return load_custom_definitions(platform::program_folder(), key); };
}

}  // namespace burnbox::definitions
