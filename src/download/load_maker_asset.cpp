#include "download/load_maker_asset.h"

#include <optional>
#include <string>
#include <vector>

#include "flash/builtin_assets.h"
#include "image/image_marks.h"
#include "platform/read_file.h"

namespace burnbox::download {
namespace {

struct AssetRule {
  const char* what;
  uint32_t size;
};

AssetRule rule_for(flash::MakerAsset which) {
  if (which == flash::MakerAsset::kLoaderImage) return {.what = "flash loader image", .size = flash::kLoaderImageSize};
  return {.what = "boot block", .size = flash::kBootBlockSize};
}

image::ImageResult read_asset_file(const std::filesystem::path& path, const AssetRule& rule,
                                   std::vector<uint8_t>& out) {
  std::string why;
  std::optional<std::vector<uint8_t>> read = platform::read_regular_file(path, why);
  if (!read) {
    return image::ImageResult::failure("Cannot read the maker's " + std::string(rule.what) + " \"" + path.string() +
                                       "\": " + why + ".");
  }
  std::vector<uint8_t> bytes = std::move(*read);
  if (bytes.size() != rule.size) {
    return image::ImageResult::failure("The maker's " + std::string(rule.what) + " \"" + path.string() + "\" holds " +
                                       std::to_string(bytes.size()) + " bytes instead of " + std::to_string(rule.size) +
                                       ".");
  }
  out = std::move(bytes);
  return {};
}

}  // namespace

image::ImageResult load_maker_asset(flash::MakerAsset which, const flash::MakerAssets& assets, bool real_hardware,
                                    std::vector<uint8_t>& out) {
  const AssetRule rule = rule_for(which);
  const std::filesystem::path& path =
      which == flash::MakerAsset::kLoaderImage ? assets.loader_image : assets.boot_block;
  if (path.empty()) {
    if (real_hardware) {
      return image::ImageResult::failure("The built-in " + std::string(rule.what) +
                                         " is for the virtual bench only: name the maker's file in the settings to "
                                         "program a real camera.");
    }
    std::span<const uint8_t> builtin =
        which == flash::MakerAsset::kLoaderImage ? flash::builtin_loader_image() : flash::builtin_boot_block();
    out.assign(builtin.begin(), builtin.end());
    return {};
  }
  image::ImageResult read = read_asset_file(path, rule, out);
  if (!read.ok()) return read;
  if (which == flash::MakerAsset::kLoaderImage && !(out[0] == image::kHeaderMark && out[1] == image::kHeaderIbex)) {
    out.clear();
    return image::ImageResult::failure("The maker's flash loader image \"" + path.string() +
                                       "\" does not start with the header 0x89 0x26.");
  }
  return {};
}

bool load_asset(flash::FlashCamera& fc, flash::MakerAsset which, std::vector<uint8_t>& out) {
  fc.refusal.clear();
  image::ImageResult asset = load_maker_asset(which, fc.assets, fc.real_hardware(), out);
  if (!asset.ok()) fc.refusal = asset.message;
  return asset.ok();
}

}  // namespace burnbox::download
