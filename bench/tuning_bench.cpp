// Hostile tuning files as a player meets them: files of 16 MB (the largest
// that vantorra-cars reads) read by readTuningFile, as vantorra-cars reads a
// tuning, each of which must be refused within 1 s; and the peak memory of
// the parse, which must stay within 6 times the file whatever it holds.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/compare.h"
#include "cardata/tuning.h"

namespace {

constexpr int Rounds = 5;
constexpr double secondsGoal = 1.0;
constexpr double memoryGoal = 6.0;
constexpr std::size_t fileBytes = std::size_t{16} << 20;

// The file is refused: a hostile file that is read would measure something else.
template <typename Read>
void refused(Read&& read) {
    try {
        read();
    } catch (const cardata::InvalidTuning&) {
        return;
    }
    throw std::runtime_error("a hostile tuning was read");
}

const std::string head = R"({"format": "vantorra-tuning", "version": 1, "cars": [)";

// A tuning whose cars are `element` repeated to `bytes` in all.
std::string repeated(const std::string& element, std::size_t bytes = fileBytes) {
    std::string text = head + element;
    while (text.size() + element.size() + 3 <= bytes) text += "," + element;
    return text + "]}";
}

// The file's size of `filler` between `before` and `after`.
std::string filled(const std::string& before, char filler, const std::string& after) {
    return before + std::string(fileBytes - before.size() - after.size(), filler) + after;
}

// Kilobytes of this process's resident memory: now, or at its peak.
long residentKilobytes(const std::string& line) {
    std::ifstream status("/proc/self/status");
    for (std::string text; std::getline(status, text);)
        if (text.starts_with(line)) return std::stol(text.substr(line.size()));
    throw std::runtime_error("no " + line + " in /proc/self/status");
}

// The peak resident memory of one parse above what the process held before
// it, the text already read, as a multiple of the file: measured in a new
// process, whose heap holds no pages that earlier parses left resident, and
// told through a pipe. Linux resets the peak on "5" in clear_refs.
double parseMemoryMultiple(const std::string& name) {
    int pipe[2];
    if (::pipe(pipe) < 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        std::ifstream file(name, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = residentKilobytes("VmRSS:");
        refused([&] { cardata::parseTuning(text); });
        const double multiple =
            static_cast<double>(residentKilobytes("VmHWM:") - before) * 1024 / static_cast<double>(text.size());
        ::_exit(::write(pipe[1], &multiple, sizeof multiple) == sizeof multiple ? 0 : 1);
    }
    ::close(pipe[1]);
    double multiple = 0;
    const bool told = ::read(pipe[0], &multiple, sizeof multiple) == sizeof multiple;
    ::close(pipe[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !told)
        throw std::runtime_error("the memory measurement failed");
    return multiple;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tuning_bench FOLDER\n", stderr);
        return 2;
    }
    // vantorra-cars reads one tuning in its life, into memory new from the
    // system: glibc maps a string of 128 KB or more of its own. Left alone,
    // glibc raises that threshold when such a string is freed, and every
    // further round here would read into memory mapped and cached before.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    try {
        const std::vector<std::pair<const char*, std::string>> cases = {
            {"empty cars {}", repeated("{}")},
            {"numbers 0", repeated("0")},
            {"cars without a name", repeated(R"({"car": 1, "name": {}})")},
            {"{}, not JSON at the end", repeated("{}", fileBytes - 1) + "x"},
            {"a string (the format's name)", filled(R"({"format": ")", 'x', R"(", "version": 1, "cars": []})")},
            // What is read since the last value is quoted in the message, each line break as 8 characters.
            {"line breaks, not JSON at the end", filled(head, '\n', "x")},
            {"a number of 16 MB digits", filled(head, '1', "]}")},
        };
        std::printf("hostile tuning files of 16 MB read by readTuningFile (%d rounds; median, slowest):\n", Rounds);
        const std::string name = std::string(argv[1]) + "/hostile.json";
        for (const auto& [what, tuning] : cases) {
            std::ofstream(name, std::ios::binary) << tuning;
            std::vector<double> times(Rounds);
            for (double& seconds : times)
                seconds = bench::seconds(1, [&] { refused([&] { cardata::readTuningFile(name); }); });
            const bench::Spread time = bench::spread(times);
            const double memory = parseMemoryMultiple(name);
            std::printf(
                "  %-34s %7.3f s, %7.3f s   goal <= %.0f s: %-6s   peak memory %5.2f times the file   goal <= "
                "%.0f: %s\n",
                what, time.median, time.max, secondsGoal, verdict(time.median <= secondsGoal), memory, memoryGoal,
                verdict(memory <= memoryGoal));
            std::fflush(stdout);
        }
        ::unlink(name.c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tuning_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
