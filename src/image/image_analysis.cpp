#include "image/image_analysis.h"

#include "image/classify_image.h"

namespace burnbox::image {

ImageAnalysis analyse_image(const ImageAnalysisRequest& request) {
  ImageAnalysis analysis;
  analysis.code = classify_image(request.image);
  analysis.string_location = request.string_location;
  analysis.string_mode = request.string_location;
  analysis.located =
      locate_image_fields(request.image, request.flash_type, analysis.code, analysis.layout, analysis.string_mode);
  return analysis;
}

}  // namespace burnbox::image
