#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace burnbox::single {

// Where the single-camera window finds an image its settings, a device set
// or the command line name: in the program folder, as given, or (for a
// device set's image) in the temporary folder.
class ImageLookup {
 public:
  ImageLookup(std::function<void(const std::string&)> log, const std::filesystem::path& program_folder)
      : log_(std::move(log)), program_folder_(program_folder) {}

  void set_temp_folder(std::filesystem::path folder) { temp_folder_ = std::move(folder); }

  std::string resolve(const std::string& name, bool also_temp, bool log_not_found) const;

 private:
  std::string search_text(const std::string& name, bool also_temp) const;

  std::function<void(const std::string&)> log_;
  const std::filesystem::path& program_folder_;
  std::filesystem::path temp_folder_;
};

}  // namespace burnbox::single
