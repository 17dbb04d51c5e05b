// Paths to and from UTF-8 text, the same on every system: on Windows a
// path's narrow string is in the ANSI code page, which cannot hold every name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cardata {

inline std::string utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

inline std::filesystem::path pathOfUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace cardata
