// The car data file operations on a demo game folder, each against the least
// that moves the same bytes: exports against copying to the backup, copying to
// a temporary file, flushing it to disk and renaming it over vnt.exe; loads and
// saves against one plain read or write of their bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "cardata/car_table.h"

namespace {

using namespace cardata;
namespace fs = std::filesystem;

constexpr int Rounds = 51;
constexpr int ExportedCar = 5;

class IgnoredNames : public CarLoadListener {
    void carBegins(int) override {}
    void nameByte(int, int, std::uint8_t) override {}
};

int openOrThrow(const char* name, int flags) {
    const int fd = ::open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error(std::string("cannot open ") + name);
    return fd;
}

void closeOrThrow(int fd) {
    if (::close(fd) < 0) throw std::runtime_error("close failed");
}

void plainRead(const char* name, off_t offset, std::span<std::uint8_t> bytes) {
    const int fd = openOrThrow(name, O_RDONLY);
    if (::pread(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("short read");
    closeOrThrow(fd);
}

void plainWrite(const char* name, std::span<const std::uint8_t> bytes) {
    const int fd = openOrThrow(name, O_WRONLY | O_CREAT | O_TRUNC);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("short write");
    closeOrThrow(fd);
}

void flush(const char* name) {
    const int fd = openOrThrow(name, O_RDONLY);
    if (::fsync(fd) < 0) throw std::runtime_error("fsync failed");
    closeOrThrow(fd);
}

void copy(const char* from, const char* to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

// What `cp vnt.exe vnt.bak && cp vnt.bak tmp && sync tmp && mv tmp vnt.exe` does.
void copyProcedure() {
    copy("vnt.exe", "vnt.bak");
    copy("vnt.bak", "vnt.exe.tmp");
    flush("vnt.exe.tmp");
    fs::rename("vnt.exe.tmp", "vnt.exe");
}

// The same with the flushes an export makes besides: the backup before the
// rebuild, and the folder after the rename.
void durableCopyProcedure() {
    copy("vnt.exe", "vnt.bak");
    flush("vnt.bak");
    copy("vnt.bak", "vnt.exe.tmp");
    flush("vnt.exe.tmp");
    fs::rename("vnt.exe.tmp", "vnt.exe");
    flush(".");
}

struct Comparison {
    const char* what;
    int callsPerSample;  // enough for a sample to outlast the clock's noise
    std::function<void()> subject;
    std::function<void()> reference;
    std::optional<double> goal = std::nullopt;
};

void measure(const Comparison& comparison) {
    comparison.subject();
    comparison.reference();
    std::vector<double> subject, reference;
    for (int round = 0; round < Rounds; ++round)
        bench::alternate(
            round, [&] { subject.push_back(bench::seconds(comparison.callsPerSample, comparison.subject)); },
            [&] { reference.push_back(bench::seconds(comparison.callsPerSample, comparison.reference)); });
    bench::printRatio(comparison.what, subject, reference, "us", 1e6 / comparison.callsPerSample, comparison.goal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: file_bench GAME_FOLDER\n", stderr);
        return 2;
    }
    try {
        fs::current_path(argv[1]);
        CarTable table{};
        IgnoredNames names;
        loadCarTable(table, names);
        saveCarFile(table, ExportedCar, "bench.c");
        saveAllCarsFile(table, "bench.acf");
        std::vector<std::uint8_t> buffer(CarTableSize);
        const std::span<std::uint8_t> tableBuffer(buffer);
        const std::span<std::uint8_t> specBuffer = tableBuffer.first(CarSpecSize);

        std::printf(
            "exports of the 2,000,000-byte vnt.exe against copying to vnt.bak, copying to a temporary file,\n"
            "flushing that and renaming it over vnt.exe (%d rounds):\n",
            Rounds);
        measure({"  exportAllCars", 1, [&] { exportAllCars(table); }, copyProcedure, 1.5});
        measure({"  exportCar", 1, [&] { exportCar(table, ExportedCar); }, copyProcedure, 1.5});
        std::printf("the same, the copying also flushing vnt.bak and the folder as an export does (%d rounds):\n",
                    Rounds);
        measure({"  exportAllCars", 1, [&] { exportAllCars(table); }, durableCopyProcedure});
        measure({"  exportCar", 1, [&] { exportCar(table, ExportedCar); }, durableCopyProcedure});

        std::printf("loads and saves against one plain read or write of the same bytes (%d rounds):\n", Rounds);
        measure({"  loadCarTable (start-up load)", 20, [&] { loadCarTable(table, names); },
                 [&] { plainRead("vnt.exe", CarTableOffset, tableBuffer); }});
        measure({"  loadCarFile", 100, [&] { loadCarFile(table, ExportedCar, "bench.c"); },
                 [&] { plainRead("bench.c", CarNameSize, specBuffer); }});
        measure({"  loadAllCarsFile", 20, [&] { loadAllCarsFile(table, "bench.acf"); },
                 [&] { plainRead("bench.acf", 0, tableBuffer); }});
        measure({"  saveCarFile", 5, [&] { saveCarFile(table, ExportedCar, "bench.c"); },
                 [&] { plainWrite("bench.c", recordBytes(table, ExportedCar)); }});
        measure({"  saveAllCarsFile", 5, [&] { saveAllCarsFile(table, "bench.acf"); },
                 [&] { plainWrite("bench.acf", tableBytes(table)); }});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "file_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
