#include "image/fw_image.h"

#include <fstream>
#include <iterator>
#include <ostream>

#include "base/text.h"

namespace burnbox::image {

ImageResult read_image_file(const std::filesystem::path& path, FwImage& image) {
  // The error_code overloads report a failed query here instead of throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return ImageResult::failure("cannot open image file " + path.string() + ": not a readable file");
  }
  uintmax_t size = std::filesystem::file_size(path, error);
  // Comes before the size tests because `size` is no real file size after an error.
  if (error) return ImageResult::failure("cannot open image file " + path.string() + ": " + error.message());
  if (size == 0) return ImageResult::failure("image file " + path.string() + " is empty");
  if (size > kMaxImageSize) {
    return ImageResult::failure(format("image file %s is %ju bytes; an image holds at most %zu bytes",
                                       path.string().c_str(), size, kMaxImageSize));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ImageResult::failure("cannot open image file " + path.string());
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Catches a file that became shorter after its size was taken.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    return ImageResult::failure("cannot read image file " + path.string());
  }
  // Assigned last, so the caller's image keeps its old bytes on a failure.
  image.bytes = std::move(bytes);
  return {};
}

std::ostream& operator<<(std::ostream& out, ImageCode code) { return out << letter(code); }

}  // namespace burnbox::image
