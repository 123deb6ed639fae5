/*
 * Converts between family letters and codes; a plain range check is enough because the letters 'd'
 * to 'o' have no gaps.
 */
#include "camera/family_code.h"

#include <ostream>

namespace burnbox::camera {

std::optional<FamilyCode> family_from_letter(char letter) {
  if (letter < camera::letter(FamilyCode::kUndecided) || letter > camera::letter(FamilyCode::kO)) return std::nullopt;
  return static_cast<FamilyCode>(letter);
}

std::ostream& operator<<(std::ostream& out, FamilyCode family) { return out << letter(family); }

}  // namespace burnbox::camera
