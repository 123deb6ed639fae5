/*
 * Names the machine by its Windows computer name in UTF-8.
 */
#include "line/machine_name.h"

#include <windows.h>

#include <array>

#include "base/text.h"

namespace burnbox::line {

std::string machine_name() {
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
  // Goes in as the buffer's size with the terminator and comes back as the name's length without
  // it.
  DWORD length = static_cast<DWORD>(name.size());
  if (!::GetComputerNameW(name.data(), &length)) return "unknown";
  return utf16_to_utf8(std::u16string(name.data(), name.data() + length));
}

}  // namespace burnbox::line
