// The car data file operations on a demo game folder, each against the least
// that gives the same result safely: exports against the plain two-copy safe
// procedure (copy vnt.exe to vnt.bak and flush it, copy it with the table
// spliced in to a temporary file and flush that, rename it over vnt.exe, flush
// the folder); loads against one plain read of their bytes; saves against a
// plain safe save (temporary file, flush, rename, flush the folder).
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
#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_load.h"
#include "cardata/car_table.h"

namespace {

using namespace cardata;
namespace fs = std::filesystem;

// An odd count, so the median ratio is one measured round: the 26th of the 51 sorted.
constexpr int Rounds = 51;
// The car whose record alone is exported, saved and loaded.
constexpr int ExportedCar = 5;

// Both members drop their arguments; one instance is passed to every loadCarTable call below.
struct IgnoredNames {
    void carBegins(int) {}
    void nameByte(int, int, std::uint8_t) {}
};

// The mode only matters when flags hold O_CREAT; O_CLOEXEC is added to every open.
int openOrThrow(const char* name, int flags) {
    const int fd = ::open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error(std::string("cannot open ") + name);
    return fd;
}

void closeOrThrow(int fd) {
    if (::close(fd) < 0) throw std::runtime_error("close failed");
}

// Reads exactly bytes.size() bytes at offset; anything shorter throws.
void plainRead(const char* name, off_t offset, std::span<std::uint8_t> bytes) {
    const int fd = openOrThrow(name, O_RDONLY);
    if (::pread(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("short read");
    closeOrThrow(fd);
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, off_t at) {
    if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("short write");
}

// Opened read-only, since fsync needs no write access; with "." it flushes the folder whose
// entries a copy or rename changed.
void flush(const char* name) {
    const int fd = openOrThrow(name, O_RDONLY);
    if (::fsync(fd) < 0) throw std::runtime_error("fsync failed");
    closeOrThrow(fd);
}

void renameOrThrow(const char* from, const char* to) {
    if (::rename(from, to) < 0) throw std::runtime_error("rename failed");
}

// Copies `from` to `to` in the kernel, as cp does.
void copy(const char* from, const char* to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

// vnt.bak is flushed before the temporary copy is made, so the backup is on disk before vnt.exe is
// replaced; the last folder flush makes the rename durable.
void twoCopyProcedure(std::span<const std::uint8_t> spliced, off_t at) {
    copy("vnt.exe", "vnt.bak");
    flush("vnt.bak");
    copy("vnt.exe", "vnt.exe.tmp");
    // The copy already holds every byte of vnt.exe, so only the spliced bytes are written, at
    // their offset.
    const int fd = openOrThrow("vnt.exe.tmp", O_WRONLY);
    writeAll(fd, spliced, at);
    if (::fsync(fd) < 0) throw std::runtime_error("fsync failed");
    closeOrThrow(fd);
    renameOrThrow("vnt.exe.tmp", "vnt.exe");
    flush(".");
}

// O_TRUNC empties a temporary file left by an earlier call before the new bytes go in.
void plainSafeSave(const char* name, std::span<const std::uint8_t> bytes) {
    const std::string temporary = std::string(name) + ".tmp";
    const int fd = openOrThrow(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    writeAll(fd, bytes, 0);
    if (::fsync(fd) < 0) throw std::runtime_error("fsync failed");
    closeOrThrow(fd);
    renameOrThrow(temporary.c_str(), name);
    flush(".");
}

// One measured pair, subject against reference, with an optional goal for the median ratio.
struct Comparison {
    const char* what;
    int callsPerSample;  // enough for a sample to outlast the clock's noise
    std::function<void()> subject;
    std::function<void()> reference;
    std::optional<double> goal = std::nullopt;
};

void measure(const Comparison& comparison) {
    // One untimed call of each first, so the first timed round does not pay for a cold cache.
    comparison.subject();
    comparison.reference();
    std::vector<double> subject, reference;
    // Each round times one sample of each side, their order swapped every round by
    // bench::alternate.
    for (int round = 0; round < Rounds; ++round)
        bench::alternate(
            round, [&] { subject.push_back(bench::seconds(comparison.callsPerSample, comparison.subject)); },
            [&] { reference.push_back(bench::seconds(comparison.callsPerSample, comparison.reference)); });
    // The scale turns seconds per sample into microseconds per call: 100 calls taking 0.005 s give
    // 0.005 × 1e6 / 100 = 50 us.
    bench::printRatio(comparison.what, subject, reference, "us", 1e6 / comparison.callsPerSample, comparison.goal);
}

void measureExports(const CarTable& table, const char* where, double goal) {
    const std::span<const std::uint8_t> car = recordBytes(table, ExportedCar);
    // That car's record's byte offset in vnt.exe, counted from the table's start; the exportCar
    // reference rewrites just these bytes.
    const off_t carAt = static_cast<off_t>(CarTableOffset + ExportedCar * CarRecordSize);
    std::printf(
        "exports of the 2,000,000-byte vnt.exe %s against the plain two-copy safe procedure: copy\n"
        "vnt.exe to vnt.bak and flush it, copy it with the new bytes to a temporary file and flush that,\n"
        "rename it over vnt.exe, flush the folder (%d rounds):\n",
        where, Rounds);
    // Each export is set against the same procedure writing the same bytes: the whole table for
    // exportAllCars, one record for exportCar.
    measure({"  exportAllCars", 1, [&] { exportAllCars(table, "vnt.exe"); },
             [&] { twoCopyProcedure(tableBytes(table), CarTableOffset); }, goal});
    measure({"  exportCar", 1, [&] { exportCar(table, ExportedCar, "vnt.exe"); }, [&] { twoCopyProcedure(car, carAt); },
             goal});
}

}  // namespace

// With --exports-only, the exports alone, on a game folder on another drive
// (bench/run mounts an NTFS image for them), named by WHERE.
int main(int argc, char** argv) {
    // The exports-only form needs exactly three arguments; any count but these two forms is
    // refused with exit code 2.
    const bool exportsOnly = argc == 4 && std::string(argv[1]) == "--exports-only";
    if (argc != 2 && !exportsOnly) {
        std::fputs("usage: file_bench GAME_FOLDER\n       file_bench --exports-only GAME_FOLDER WHERE\n", stderr);
        return 2;
    }
    try {
        // Every file name below is relative, so all of them refer to the game folder.
        fs::current_path(argv[exportsOnly ? 2 : 1]);
        CarTable table{};
        IgnoredNames names;
        loadCarTable(table, names, ".");
        if (exportsOnly) {
            measureExports(table, argv[3], 1.0);
            return 0;
        }
        // Writes bench.c and bench.acf once before any timing, so the loads that read them find
        // them.
        saveCarFile(table, ExportedCar, "bench.c");
        saveAllCarsFile(table, "bench.acf");
        std::vector<std::uint8_t> buffer(CarTableSize);
        const std::span<std::uint8_t> tableBuffer(buffer);
        const std::span<std::uint8_t> specBuffer = tableBuffer.first(CarSpecSize);
        const std::span<const std::uint8_t> car = recordBytes(table, ExportedCar);

        // The build folder's goal is stricter than the 1.0 asked of the other drive.
        measureExports(table, "in the build folder", 0.6);

        std::printf("loads against one plain read of the same bytes (%d rounds):\n", Rounds);
        // Loads take 100 calls per sample and must stay within twice a plain read; the saves take
        // 5 and must stay within 1.2 times a plain safe save.
        measure({"  loadCarTable (start-up load)", 100, [&] { loadCarTable(table, names, "."); },
                 [&] { plainRead("vnt.exe", CarTableOffset, tableBuffer); }, 2.0});
        // The reference reads CarSpecSize bytes of bench.c, starting after its first CarNameSize
        // bytes.
        measure({"  loadCarFile", 100, [&] { loadCarFile(table, ExportedCar, "bench.c"); },
                 [&] { plainRead("bench.c", CarNameSize, specBuffer); }, 2.0});
        measure({"  loadAllCarsFile", 100, [&] { loadAllCarsFile(table, "bench.acf"); },
                 [&] { plainRead("bench.acf", 0, tableBuffer); }, 2.0});
        measure({"  loadDefaults", 100, [&] { loadDefaults(table, "."); },
                 [&] { plainRead("vnt_cars.all", 0, tableBuffer); }, 2.0});
        std::printf("saves against a plain safe save: temporary file, flush, rename, flush the folder (%d rounds):\n",
                    Rounds);
        measure({"  saveCarFile", 5, [&] { saveCarFile(table, ExportedCar, "bench.c"); },
                 [&] { plainSafeSave("bench.c", car); }, 1.2});
        measure({"  saveAllCarsFile", 5, [&] { saveAllCarsFile(table, "bench.acf"); },
                 [&] { plainSafeSave("bench.acf", tableBytes(table)); }, 1.2});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "file_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
