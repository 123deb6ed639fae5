#pragma once

#include <string>
#include <string_view>

// Camera strings in the tool's text listings: a product string may hold any
// byte, and a tab or a line feed printed raw would split a row that a script
// reads by columns and lines.
namespace burnbox {

// `text` with every control character (below 0x20, and 0x7F) and every byte
// of `also` written as "\xNN" (two upper-case hex digits); every other byte,
// UTF-8 included, stays as it is.
std::string escape_unprintable(std::string_view text, std::string_view also = {});

}  // namespace burnbox
