/*
 * Maps each byte of Windows-1252 text to its Unicode character and encodes the result as UTF-8,
 * one to three output bytes per input byte. A 32-entry table covers the only range that differs
 * from Latin-1.
 */
#include "cardata/windows1252.h"

#include <array>

namespace cardata {

char32_t windows1252Character(std::uint8_t byte) {
    // Only 0x80 to 0x9F differ from Latin-1.
    static constexpr std::array<char16_t, 32> high = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Bytes below 0x80 and from 0xA0 up are their own code point. 0x80 takes high[0] and 0x9F
    // takes high[31].
    return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : byte;
}

// Every Windows-1252 character lies below U+10000, so three bytes suffice.
std::string utf8FromWindows1252(std::string_view text) {
    std::string utf8;
    for (char character : text) {
        const char32_t code = windows1252Character(static_cast<std::uint8_t>(character));
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            // Two bytes for codes 0x80 to 0x7FF: byte 0xE9 stays code 0xE9 and becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | code >> 6);
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            // Three bytes for codes from 0x800: 0x20AC gives 0xE2 0x82 0xAC.
            utf8 += static_cast<char>(0xE0 | code >> 12);
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

}  // namespace cardata
