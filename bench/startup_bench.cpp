// Start-up: the editor, started in a game folder until car 1 is shown, against
// a plain window with the same controls but no logic, and for reference
// against an empty window of the same size, all on Qt's offscreen platform.
// Each run is a fresh process; its wall time and peak resident memory are
// compared.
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

// Wall times and peak memories of one program over the rounds.
struct Runs {
    explicit Runs(const char* program) : program(program) {}

    const char* program;
    std::vector<double> seconds, peakBytes;

    void run(const char* folder) {
        const Run one = runProgram(program, folder);
        seconds.push_back(one.seconds);
        peakBytes.push_back(one.peakBytes);
    }
};

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: startup_bench GAME_FOLDER EDITOR_PROGRAM PLAIN_WINDOW_PROGRAM EMPTY_WINDOW_PROGRAM\n",
                   stderr);
        return 2;
    }
    const char* folder = argv[1];
    Runs editor{argv[2]}, plain{argv[3]}, empty{argv[4]};
    try {
        for (Runs* runs : {&editor, &plain, &empty}) runProgram(runs->program, folder);  // warms the page cache
        for (int round = 0; round < Rounds; ++round) {
            // The editor first in odd rounds and last in even ones.
            if (round % 2 == 0) {
                empty.run(folder);
                plain.run(folder);
                editor.run(folder);
            } else {
                editor.run(folder);
                plain.run(folder);
                empty.run(folder);
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "startup_bench: %s\n", failure.what());
        return 1;
    }
    std::printf(
        "start-up against a plain window with the same controls, texts and font (offscreen platform, %d rounds):\n",
        Rounds);
    bench::printRatio("  time to car 1 shown", editor.seconds, plain.seconds, "ms", 1e3, 1.1);
    bench::printRatio("  peak resident memory", editor.peakBytes, plain.peakBytes, "MiB", 1.0 / (1 << 20), 1.1);
    std::printf("for reference, against an empty window of the same size:\n");
    bench::printRatio("  time to car 1 shown", editor.seconds, empty.seconds, "ms", 1e3);
    bench::printRatio("  peak resident memory", editor.peakBytes, empty.peakBytes, "MiB", 1.0 / (1 << 20));
    return 0;
}
