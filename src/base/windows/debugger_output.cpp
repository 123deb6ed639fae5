#include "base/windows/debugger_output.h"

#include <windows.h>

#include <string>

#include "base/text.h"

namespace burnbox {

void write_debugger_output(std::string_view text) {
  std::u16string utf16 = utf8_to_utf16(text);
  std::wstring wide(utf16.begin(), utf16.end());
  ::OutputDebugStringW(wide.c_str());
}

}  // namespace burnbox
