// The names of the temporaries that writers make beside a file, and the byte
// that exporters and writers lock: one definition for every system, since a
// native writer and one running under Wine must find each other's leftovers
// and exclude each other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "cardata/file_io.h"
#include "cardata/path_text.h"

namespace cardata::io {

// Far beyond the end of any game, so that the lock never covers bytes that a
// game or a reader uses, and below 1 << 62, beyond which Wine keeps its
// programs' locks to itself instead of passing them on to the system.
constexpr Offset exportLockByte = Offset{1} << 61;

// A temporary's name is short, whatever the target's name, so that it never
// makes a valid name too long, and follows from the target's name, so that a
// folder that cannot be listed can still be searched for the ones a killed
// writer left: .vantorra-, the FNV-1a hash of the name's UTF-8 bytes, a
// number, .tmp. A writer holds its temporary's export lock while it lives.
constexpr std::string_view temporaryPrefix = ".vantorra-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr int temporariesPerName = 8;

inline std::string temporaryName(const std::filesystem::path& target, std::string_view tag) {
    std::uint32_t hash = 2166136261U;
    for (const unsigned char c : utf8Text(target)) hash = (hash ^ c) * 16777619U;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return std::string(temporaryPrefix) + hex + '-' + std::string(tag) + std::string(temporarySuffix);
}

inline std::string temporaryName(const std::filesystem::path& target, int number) {
    return temporaryName(target, std::to_string(number));
}

// The mark that an export of `target` holds beside it while it is that
// file's turn (Folder::inTurn, temporaries.cpp): a temporary's name, so that
// a mark a stopped export left goes as its temporaries do.
inline std::string turnName(const std::filesystem::path& target) { return temporaryName(target, "turn"); }

inline bool isTemporaryName(std::string_view name) {
    return name.size() > temporaryPrefix.size() + temporarySuffix.size() && name.starts_with(temporaryPrefix) &&
           name.ends_with(temporarySuffix);
}

}  // namespace cardata::io
