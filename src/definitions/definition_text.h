#pragma once

#include <string>
#include <string_view>

namespace burnbox::definitions {

// The readable text of a decrypted definition: it ends at the first NUL byte
// (the zero filler of the last cipher block), and a line that is not valid
// UTF-8 or holds control characters other than tab is dropped, so that
// undecipherable bytes (a wrong key, a cut or damaged file) give the defaults
// instead of stray keys.
std::string definition_text(std::string_view decrypted);

}  // namespace burnbox::definitions
