#pragma once

#include <iosfwd>
#include <optional>

namespace burnbox::camera {

// A camera's chip family. Families are known by a letter wherever people or
// files see them (bench descriptions, logs, helper file names), so each keeps
// its letter as its value: 'f' to 'n' are decided from the chip identity
// byte, 'o' from the chip's own signature; kUndecided means no row decided
// the family and kAny (only in a request) accepts every family.
enum class FamilyCode : char {
  kUndecided = 'd',
  kAny = 'e',
  kF = 'f',
  kG = 'g',
  kH = 'h',
  kI = 'i',
  kJ = 'j',
  kK = 'k',
  kL = 'l',
  kM = 'm',
  kN = 'n',
  kO = 'o',
};

constexpr FamilyCode kFamilyUndecided = FamilyCode::kUndecided;
constexpr FamilyCode kFamilyAny = FamilyCode::kAny;

// The family's letter, as logs and files show it.
constexpr char letter(FamilyCode family) { return static_cast<char>(family); }
// Writes the family's letter (for test and trace messages).
std::ostream& operator<<(std::ostream& out, FamilyCode family);

// The family of a letter; nullopt for a letter that names none.
std::optional<FamilyCode> family_from_letter(char letter);

// A caller may ask camera initialisation for kAny to kN; kUndecided and kO
// are outcomes only.
constexpr bool is_requestable(FamilyCode family) { return family >= FamilyCode::kAny && family <= FamilyCode::kN; }

}  // namespace burnbox::camera
