// Helpers shared by the car data tests and the window tests, in plain C++:
// scratch folders, whole-file reads and writes, tables and game executables
// made to order, and forked children for the failures that need a process of
// their own (lower limits, another user, a mount).
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cardata/car_table.h"

namespace testsupport {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder of our own, removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const fs::path& parent = fs::temp_directory_path()) {
#ifdef _WIN32
        // Windows has no mkdtemp: a random name, taken only if it is new.
        std::random_device random;
        do path_ = parent / ("cardata-test-" + std::to_string(random()));
        while (!fs::create_directory(path_));
#else
        std::string pattern = (parent / "cardata-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

#ifndef _WIN32
// A copy of a built program in a folder every user may enter, for a child that
// drops to another user: the build folder may lie where that user cannot go
// (a checkout under /root, or in a home folder of mode 0700). The leak
// checker's suppressions file, which the sanitizer build names in
// LSAN_OPTIONS and the child reads as it starts, is copied beside it.
class ReachableCopy {
public:
    explicit ReachableCopy(const fs::path& program) : program_(folder_.path() / program.filename()) {
        constexpr fs::perms everyoneEnters = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(folder_.path(), everyoneEnters);
        fs::copy_file(program, program_);
        fs::permissions(program_, everyoneEnters);
        const char* options = std::getenv("LSAN_OPTIONS");
        leakOptions_ = options == nullptr ? "" : options;
        constexpr std::string_view key = "suppressions=";
        std::size_t start = leakOptions_.starts_with(key) ? 0 : leakOptions_.find(":" + std::string(key));
        if (start == std::string::npos) return;
        start += leakOptions_[start] == ':' ? key.size() + 1 : key.size();
        const std::size_t end = std::min(leakOptions_.find(':', start), leakOptions_.size());
        const fs::path suppressions = folder_.path() / "leak-suppressions.txt";
        fs::copy_file(leakOptions_.substr(start, end - start), suppressions);
        fs::permissions(suppressions, everyoneEnters);
        leakOptions_.replace(start, end - start, suppressions.string());
    }
    const fs::path& program() const { return program_; }
    // LSAN_OPTIONS for the child, naming the copied suppressions file.
    const std::string& leakOptions() const { return leakOptions_; }

private:
    TempFolder folder_;
    fs::path program_;
    std::string leakOptions_;
};

#endif

// The tests name the files of their scratch folder by short names, so they
// move into it and back.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }

private:
    fs::path previous_;
};

// Read in one piece, so files of megabytes stay quick in a debug build. The
// length is the system's and may be one it kept from before a write through
// another name (bindfs): the file ends where its bytes do.
inline Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// vnt.exe in the current directory, holding `table` and cut after `length` bytes.
inline void writeGame(const cardata::CarTable& table, std::size_t length = cardata::CarTableEnd + 1000) {
    Bytes exe(std::max(length, cardata::CarTableEnd), 0x5A);
    std::ranges::copy(cardata::tableBytes(table), exe.begin() + cardata::CarTableOffset);
    exe.resize(length);
    writeFile("vnt.exe", exe);
}

// Makes what a writer left look left long ago (an hour, unless `age` says
// otherwise): unlocked temporaries are taken for stale only once no one has
// written them for minutes. Both times are set: exfat-fuse ignores a new
// modification time alone.
inline void ageFile(const fs::path& path, std::chrono::seconds age = std::chrono::hours(1)) {
#ifdef _WIN32
    fs::last_write_time(path, fs::last_write_time(path) - age);
#else
    const timespec then{::time(nullptr) - static_cast<time_t>(age.count()), 0};
    const timespec times[2] = {then, then};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the times of " + path.string());
#endif
}

// Names in the folder, sorted; shows leftover temporary files.
inline std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Deterministic bytes in which neighbours differ and zeros are rare, so that a
// shifted, dropped or repeated byte always shows.
inline Bytes filler(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

inline cardata::CarTable tableOf(std::span<const std::uint8_t> bytes) {
    cardata::CarTable table{};
    std::copy_n(bytes.begin(), cardata::CarTableSize, cardata::tableBytes(table).begin());
    return table;
}

inline cardata::CarTable patternedTable(std::uint32_t seed) { return tableOf(filler(cardata::CarTableSize, seed)); }

// The name's bytes, zero bytes included, cut to the name area; zeros after them.
inline void setName(cardata::CarRecord& car, std::string_view name) {
    car.name.fill(0);
    std::copy_n(name.begin(), std::min(name.size(), car.name.size()), car.name.begin());
}

// The tests' one sample table: cars named "Car 00" to "Car 33" whose fields
// tell them apart (horse power 100 + k, gears 3 + k % 5; masses and speeds
// pass 255, so both bytes of a 16-bit field count), and every other spec byte
// a pattern of k.
inline cardata::CarTable knownTable() {
    using cardata::CarField;
    cardata::CarTable table{};
    for (int k = 0; k < cardata::CarCount; ++k) {
        cardata::CarRecord& car = cardata::record(table, k);
        for (std::size_t i = 0; i < cardata::CarSpecSize; ++i)
            car.spec[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(k) * 7 + i);
        char name[8];
        std::snprintf(name, sizeof name, "Car %02d", k);
        setName(car, name);
        cardata::writeField(car, CarField::drive, k % 2);
        cardata::writeField(car, CarField::gearsNumber, 3 + k % 5);
        cardata::writeField(car, CarField::mass, 900 + k);
        cardata::writeField(car, CarField::maxRpm, 6000 + k);
        cardata::writeField(car, CarField::horsePower, 100 + k);
        cardata::writeField(car, CarField::firstGearAccelShort, 10 + k);
        cardata::writeField(car, CarField::lastGearAccelShort, 50 + k);
        cardata::writeField(car, CarField::firstGearAccelLong, 90 + k);
        cardata::writeField(car, CarField::lastGearAccelLong, 130 + k);
    }
    return table;
}

inline Bytes bytesOf(std::span<const std::uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

// Differs from `bytes` in every byte, so that a byte left alone is told apart
// from one that was replaced.
inline Bytes complement(std::span<const std::uint8_t> bytes) {
    Bytes result(bytes.begin(), bytes.end());
    for (auto& byte : result) byte = static_cast<std::uint8_t>(~byte);
    return result;
}
inline Bytes bytesOf(const cardata::CarTable& table) { return bytesOf(cardata::tableBytes(table)); }

#ifdef _WIN32
// Whether a handle on the file is still open: an open that shares nothing is
// then refused.
inline bool isOpenHere(const fs::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
}
#else
// Whether this process still holds a descriptor on the file.
inline bool isOpenHere(const fs::path& file) {
    fs::path wanted = fs::canonical(file);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target == wanted) return true;
    }
    return false;
}

// Everything a descriptor gives until its end, such as a pipe whose writers have all closed it.
inline std::string readToEnd(int fd) {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Runs `program` with `args` as a child, its standard output and error in
// the files `out` and `err`; its exit status, or -1 where it did not exit.
inline int runWithOutputIn(const char* program, const std::vector<std::string>& args, const fs::path& out,
                           const fs::path& err) {
    std::vector<char*> argv = {const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(125);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a forked child and returns the text it reports. The child's
// own assertions would be lost with it, so it describes its result instead and
// the test compares that text.
inline std::string inChild(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("unexpected exception: ") + error.what();
        }
        for (std::size_t done = 0; done < report.size();) {
            ssize_t n = ::write(channel[1], report.data() + done, report.size() - done);
            if (n <= 0) ::_exit(2);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report = readToEnd(channel[0]);
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + report;
    return report;
}

// Root ignores permission bits, so a child running as root becomes nobody
// before it meets a read-only file. Empty on success, else the reason.
inline std::string dropPrivileges() {
    if (::geteuid() != 0) return "";
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        return std::string("cannot become nobody: ") + std::strerror(errno);
    if (::setuid(0) == 0) return "still able to regain root";
    return "";
}
#endif

}  // namespace testsupport
