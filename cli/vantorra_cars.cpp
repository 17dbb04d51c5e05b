// vantorra-cars: prints the cars of a game executable, an all-cars file or a
// car file, compares two of them, and makes and applies tuning files.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"

#ifdef _WIN32
#include <windows.h>

#include "cli/console.h"

// Windows hands the arguments over as UTF-16; the narrow ones would lose
// every character outside the ANSI code page. They are taken as UTF-8, as
// on Linux. Output to a file or a pipe is UTF-8 with no CR added, so that
// listings and tunings are the same files on both systems; a console is
// given UTF-16, which it shows whatever its code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> utf8;
    for (int i = 1; i < argc; ++i) {
        const int length = static_cast<int>(std::wstring_view(argv[i]).size());
        std::string text(
            static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, argv[i], length, nullptr, 0, nullptr, nullptr)),
            '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], length, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
        utf8.push_back(std::move(text));
    }
    cli::ConsoleOutput outBuffer(GetStdHandle(STD_OUTPUT_HANDLE));
    cli::ConsoleOutput errBuffer(GetStdHandle(STD_ERROR_HANDLE));
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    err << std::unitbuf;
    // Started from Explorer, by a double click: the window closes as the
    // program ends, so the help stays until a key is pressed.
    if (utf8.empty() && cli::aloneOnConsole()) {
        const std::vector<std::string_view> help = {"--help"};
        cli::run(help, out, err);
        out << "\nPress any key to close this window.\n" << std::flush;
        cli::waitForKey();
        return 0;
    }
    const std::vector<std::string_view> args(utf8.begin(), utf8.end());
    return cli::run(args, out, err);
}
#else
int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return cli::run(args, std::cout, std::cerr);
}
#endif
