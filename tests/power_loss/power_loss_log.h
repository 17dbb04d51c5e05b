// The recording disk's log: a sequence of entries, each a write (offset,
// length, bytes) or a flush of the drive's cache, in the order the drive
// received them. Integers are in the host's byte order: the log never leaves
// the machine that wrote it.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace powerloss {

struct LogEntry {
    bool flush = false;
    std::uint64_t offset = 0;
    std::span<const std::uint8_t> bytes;  // into the log's own bytes
    std::size_t end = 0;                  // where the entry ends in the log
};

inline void appendNumber(std::vector<std::uint8_t>& log, std::uint64_t number) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&number);
    log.insert(log.end(), bytes, bytes + sizeof number);
}

inline void appendWrite(std::vector<std::uint8_t>& log, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    log.push_back('W');
    appendNumber(log, offset);
    appendNumber(log, bytes.size());
    log.insert(log.end(), bytes.begin(), bytes.end());
}

inline void appendFlush(std::vector<std::uint8_t>& log) { log.push_back('F'); }

// The entries of a whole log; false when it ends inside an entry or holds an
// unknown kind.
inline bool parseLog(std::span<const std::uint8_t> log, std::vector<LogEntry>& entries) {
    std::size_t at = 0;
    auto number = [&](std::uint64_t& value) {
        if (log.size() - at < sizeof value) return false;
        std::memcpy(&value, log.data() + at, sizeof value);
        at += sizeof value;
        return true;
    };
    while (at < log.size()) {
        LogEntry entry;
        const std::uint8_t kind = log[at++];
        entry.flush = kind == 'F';
        if (kind == 'W') {
            std::uint64_t length = 0;
            if (!number(entry.offset) || !number(length) || length > log.size() - at) return false;
            entry.bytes = log.subspan(at, length);
            at += length;
        } else if (kind != 'F') {
            return false;
        }
        entry.end = at;
        entries.push_back(entry);
    }
    return true;
}

}  // namespace powerloss
