/*
 * Provides the Windows console pieces: telling whether this process has its console to itself,
 * waiting for a key, and a stream buffer that collects UTF-8 text and writes it on sync or
 * destruction. ConsoleOutput converts to UTF-16 for WriteConsoleW when the handle is a console,
 * and hands bytes to WriteFile otherwise. sync keeps back a trailing incomplete UTF-8 sequence, so
 * a character split across two flushes is converted whole.
 */
#include <windows.h>

#include <conio.h>

#include <algorithm>
#include <string>

#include "cli/console.h"

namespace cli {

bool aloneOnConsole() {
    DWORD processes[2];
    // A list of two is enough: a count of 1 means no other process shares the console.
    return GetConsoleProcessList(processes, 2) == 1;
}

void waitForKey() { _getch(); }

ConsoleOutput::ConsoleOutput(void* handle) : handle_(handle) {
    DWORD mode = 0;
    console_ = GetConsoleMode(handle_, &mode) != 0;
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
}

std::streamsize ConsoleOutput::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    return count;
}

int ConsoleOutput::sync() {
    std::size_t complete = pending_.size();
    // Scans back at most three bytes for the last lead byte. Example: pending ends in E2 82; back
    // 1 is a continuation byte, back 2 finds E2 with length 3 > 2, so those two bytes wait. A
    // trailing 'A' keeps everything.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, pending_.size()); ++back) {
        const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) complete = pending_.size() - back;
        break;
    }
    return write(complete) ? 0 : -1;
}

bool ConsoleOutput::write(std::size_t count) {
    bool written = true;
    if (console_) {
        const int units = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(count), nullptr, 0);
        std::wstring text(static_cast<std::size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(count), text.data(), units);
        // A call that accepts zero units counts as a failure, which ends the loop instead of
        // spinning.
        for (std::size_t done = 0; written && done < text.size();) {
            DWORD put = 0;
            written = WriteConsoleW(handle_, text.data() + done, static_cast<DWORD>(text.size() - done), &put,
                                    nullptr) != 0 &&
                      put > 0;
            done += put;
        }
    } else {
        for (std::size_t done = 0; written && done < count;) {
            DWORD put = 0;
            written =
                WriteFile(handle_, pending_.data() + done, static_cast<DWORD>(count - done), &put, nullptr) != 0 &&
                put > 0;
            done += put;
        }
    }
    // Pending bytes are dropped even after a failure, so a failed write is never retried.
    pending_.erase(0, count);
    return written;
}

}  // namespace cli
