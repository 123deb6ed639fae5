#pragma once

namespace burnbox::camera {

// A camera's chip family: one character. 'f' to 'n' are decided from the chip
// identity byte, 'o' from the chip's own signature; 'd' means not decided and
// 'e' (only in a request) means any family.
using FamilyCode = char;

constexpr FamilyCode kFamilyUndecided = 'd';
constexpr FamilyCode kFamilyAny = 'e';
constexpr FamilyCode kFamilyO = 'o';

// A caller may ask camera initialisation for 'e' to 'n'; 'd' and 'o' are
// outcomes only.
constexpr bool is_requestable(FamilyCode code) { return code >= 'e' && code <= 'n'; }

}  // namespace burnbox::camera
