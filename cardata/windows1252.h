#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cardata {

// The game stores car names in the Windows-1252 code page; this is the
// Unicode character of one name byte. The five unassigned codes stay the C1
// control characters of the same number.
char32_t windows1252Character(std::uint8_t byte);

// Windows-1252 text, such as a list text, in UTF-8.
std::string utf8FromWindows1252(std::string_view text);

}  // namespace cardata
