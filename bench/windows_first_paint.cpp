// First paint of the Windows window: vantorra-car-editor.exe started in a
// game folder, against a bare dialog of the same controls with no logic. Each
// run is a fresh process, timed from its creation until it first waits for
// input (WaitForInputIdle): by then it has handled its first activation,
// loaded the table and painted the window. Then it is ended.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/compare.h"

namespace {

constexpr int Rounds = 31;
constexpr DWORD PatienceMs = 60'000;

double secondsToFirstPaint(const wchar_t* program) {
    std::wstring commandLine = std::wstring(L"\"") + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot start a program");
    const DWORD idle = WaitForInputIdle(process.hProcess, PatienceMs);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, PatienceMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (idle != 0) throw std::runtime_error("a program never waited for input");
    return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: first_paint_bench EDITOR BARE_DIALOG (in the game's folder)\n", stderr);
        return 2;
    }
    std::vector<double> editor, bare;
    try {
        secondsToFirstPaint(argv[1]);  // warms the page cache
        secondsToFirstPaint(argv[2]);
        for (int round = 0; round < Rounds; ++round)
            bench::alternate(
                round, [&] { editor.push_back(secondsToFirstPaint(argv[1])); },
                [&] { bare.push_back(secondsToFirstPaint(argv[2])); });
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "first_paint_bench: %s\n", failure.what());
        return 1;
    }
    std::printf("first paint under Wine against a bare dialog of the same controls (%d rounds):\n", Rounds);
    bench::printRatio("  time to the first paint", editor, bare, "ms", 1e3, 1.1);
    return 0;
}
