// Reading hostile tuning files: the parse of files of 1 MB and 16 MB (the
// largest that vantorra-cars reads) against one plain read of the same bytes
// as vantorra-cars reads them, and against a read into a string that was
// read into before (the copy from the page cache alone); and the memory the
// parse takes at its peak.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/compare.h"
#include "cardata/tuning.h"

namespace {

constexpr int Rounds = 21;

// Opens, sizes, reads into `text` and closes.
void readInto(const char* name, std::string& text) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) < 0) throw std::runtime_error(std::string("cannot open ") + name);
    text.resize(static_cast<std::size_t>(status.st_size));
    if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("short read");
    ::close(fd);
}

// As vantorra-cars reads a tuning: into a new string of the file's size.
std::string plainRead(const char* name) {
    std::string text;
    readInto(name, text);
    return text;
}

// The file is refused: a hostile file that parses would measure something else.
void parseRefused(const std::string& text) {
    try {
        cardata::parseTuning(text);
    } catch (const cardata::InvalidTuning&) {
        return;
    }
    throw std::runtime_error("a hostile tuning was read");
}

// A tuning whose cars are `element` repeated to `bytes` in all.
std::string repeated(const std::string& element, std::size_t bytes) {
    std::string text = R"({"format": "vantorra-tuning", "version": 1, "cars": [)" + element;
    while (text.size() + element.size() + 3 <= bytes) text += "," + element;
    return text + "]}";
}

// A tuning whose format name is a string of `bytes` in all.
std::string longString(std::size_t bytes) {
    const std::string head = R"({"format": ")";
    const std::string tail = R"(", "version": 1, "cars": []})";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// Kilobytes of this process's resident memory: now, or at its peak.
long residentKilobytes(const std::string& line) {
    std::ifstream status("/proc/self/status");
    for (std::string text; std::getline(status, text);)
        if (text.starts_with(line)) return std::stol(text.substr(line.size()));
    throw std::runtime_error("no " + line + " in /proc/self/status");
}

// The peak resident memory of one parse above what the process held before
// it, the text already read: measured in a new process, whose heap holds no
// pages that earlier parses left resident. Linux resets the peak on "5" in
// clear_refs.
void printParseMemory(const char* name, std::size_t megabyte) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const std::string text = plainRead(name);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = residentKilobytes("VmRSS:");
        parseRefused(text);
        const double megabytes = static_cast<double>(residentKilobytes("VmHWM:") - before) / 1024;
        std::printf("%-34s peak memory of the parse %.1f MB, %.2f times the file\n", "", megabytes,
                    megabytes * static_cast<double>(megabyte) / static_cast<double>(text.size()));
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the memory measurement failed");
}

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
        constexpr std::size_t megabyte = std::size_t{1} << 20;
        const std::vector<std::pair<const char*, std::string>> cases = {
            {"  1 MB of empty cars {}", repeated("{}", megabyte)},
            {"  16 MB of empty cars {}", repeated("{}", 16 * megabyte)},
            {"  1 MB of numbers 0", repeated("0", megabyte)},
            {"  16 MB of numbers 0", repeated("0", 16 * megabyte)},
            {"  16 MB of cars without a name", repeated(R"({"car": 1, "name": {}})", 16 * megabyte)},
            // Read a second time, by nlohmann's parser, for its message.
            {"  16 MB of {}, not JSON at the end", repeated("{}", 16 * megabyte - 1) + "x"},
            {"  1 MB string", longString(megabyte)},
            {"  16 MB string", longString(16 * megabyte)},
        };
        std::printf("parses of hostile tuning files against one plain read of the same bytes (%d rounds):\n", Rounds);
        for (const auto& [what, tuning] : cases) {
            const std::string name = std::string(argv[1]) + "/hostile.json";
            std::ofstream(name, std::ios::binary) << tuning;
            const std::string text = plainRead(name.c_str());
            std::string reused = text;
            std::vector<double> parse, read, parseAgain, readAgain;
            for (int round = 0; round < Rounds; ++round) {
                bench::alternate(
                    round, [&] { parse.push_back(bench::seconds(1, [&] { parseRefused(text); })); },
                    [&] { read.push_back(bench::seconds(1, [&] { plainRead(name.c_str()); })); });
                bench::alternate(
                    round, [&] { parseAgain.push_back(bench::seconds(1, [&] { parseRefused(text); })); },
                    [&] { readAgain.push_back(bench::seconds(1, [&] { readInto(name.c_str(), reused); })); });
            }
            bench::printRatio(what, parse, read, "ms", 1e3, 20.0);
            bench::printRatio("    read into a string read before", parseAgain, readAgain, "ms", 1e3);
            printParseMemory(name.c_str(), megabyte);
            ::unlink(name.c_str());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tuning_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
