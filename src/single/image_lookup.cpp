#include "single/image_lookup.h"

#include <algorithm>
#include <vector>

namespace burnbox::single {
namespace {

namespace fs = std::filesystem;

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

// `name` in the program folder, else as given, else (when asked) in the
// temporary folder; empty, with the name logged as not found, when none
// exists.
std::string ImageLookup::resolve(const std::string& name, bool also_temp, bool log_not_found) const {
  if (file_exists(program_folder_ / name)) return (program_folder_ / name).string();
  if (file_exists(name)) return name;
  if (also_temp && file_exists(temp_folder_ / name)) return (temp_folder_ / name).string();
  if (log_not_found) {
    log_("\"" + name + "\"\r\nNot found.\r\n");
    log_(search_text(name, also_temp));
  }
  return {};
}

// Where a missing image was looked for, so that the operator can tell a
// mistyped name from an image left in the wrong folder.
std::string ImageLookup::search_text(const std::string& name, bool also_temp) const {
  std::vector<std::string> tried{(program_folder_ / name).string()};
  std::error_code ec;
  const fs::path here = fs::absolute(name, ec);
  if (!ec) tried.push_back(here.string());
  if (also_temp) tried.push_back((temp_folder_ / name).string());
  std::string text = "Looked for it at";
  for (size_t i = 0; i < tried.size(); ++i) {
    if (std::find(tried.begin(), tried.begin() + static_cast<std::ptrdiff_t>(i), tried[i]) !=
        tried.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    text += (i == 0 ? " " : ", ") + tried[i];
  }
  return text + "\r\n";
}

}  // namespace burnbox::single
