// Start-up: the editor, started in a game folder until car 1 is shown, against
// an empty window of the same size, both on Qt's offscreen platform. Each run
// is a fresh process; its wall time and peak resident memory are compared.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/compare.h"

namespace {

constexpr int Rounds = 51;

struct Run {
    double seconds;
    double peakBytes;
};

Run runProgram(const char* program, const char* folder) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (::chdir(folder) == 0 && ::setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0)
            ::execl(program, program, static_cast<char*>(nullptr));
        std::perror(program);
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(std::string(program) + " failed");
    return {seconds, static_cast<double>(usage.ru_maxrss) * 1024};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: startup_bench GAME_FOLDER EDITOR_PROGRAM BARE_WINDOW_PROGRAM\n", stderr);
        return 2;
    }
    const char* folder = argv[1];
    std::vector<double> editorTime, bareTime, editorMemory, bareMemory;
    try {
        runProgram(argv[2], folder);  // warms the page cache for both
        runProgram(argv[3], folder);
        for (int round = 0; round < Rounds; ++round) {
            bench::alternate(
                round,
                [&] {
                    const Run run = runProgram(argv[2], folder);
                    editorTime.push_back(run.seconds);
                    editorMemory.push_back(run.peakBytes);
                },
                [&] {
                    const Run run = runProgram(argv[3], folder);
                    bareTime.push_back(run.seconds);
                    bareMemory.push_back(run.peakBytes);
                });
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "startup_bench: %s\n", failure.what());
        return 1;
    }
    std::printf("start-up against an empty window (offscreen platform, %d rounds):\n", Rounds);
    bench::printRatio("  time to car 1 shown", editorTime, bareTime, "ms", 1e3, 1.25);
    bench::printRatio("  peak resident memory", editorMemory, bareMemory, "MiB", 1.0 / (1 << 20), 1.25);
    return 0;
}
