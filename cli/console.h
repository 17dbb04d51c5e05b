// The console of vantorra-cars.exe on Windows: text for a console window is
// written to it as UTF-16, the one way every character reaches it whatever
// its code page; output to a file or a pipe stays UTF-8 bytes, as on Linux.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

namespace cli {

// Whether the program is the only one on its console: Explorer made the
// window for it, and the window closes when the program ends.
bool aloneOnConsole();

// Waits for a key pressed in the console.
void waitForKey();

// Standard output or error (`handle` is the one GetStdHandle gives) for UTF-8
// text, written when the stream is flushed; a character cut by a flush waits
// for the rest of its bytes.
class ConsoleOutput : public std::streambuf {
public:
    explicit ConsoleOutput(void* handle);
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;
    // What is left is written, a cut character as well.
    ~ConsoleOutput() override { write(pending_.size()); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Writes and drops the first `count` bytes pending.
    bool write(std::size_t count);

    void* handle_;
    // GetConsoleMode succeeds on a console alone, which takes UTF-16.
    bool console_;
    std::string pending_;
};

}  // namespace cli
