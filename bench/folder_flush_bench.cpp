// What one more flush of the folder costs an export that links the old game
// as vnt.bak: the export is done with plain calls the way the car data does it
// (the new game written as an unnamed file and flushed, the old one linked as
// vnt.bak through a temporary name, the new one named vnt.exe through another,
// the folder flushed), once with a flush of the folder right after vnt.bak is
// linked and once without. Runs in the folder it is given, which holds a
// vnt.exe (the demo game).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "cardata/car_table.h"

namespace {

constexpr int Rounds = 51;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

void flushFolder() {
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(folder >= 0 && ::fsync(folder) == 0 && ::close(folder) == 0, "flushing the folder");
}

void linkingExport(std::span<const std::uint8_t> game, bool flushAfterBackup) {
    const int file = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    check(file >= 0, "O_TMPFILE");
    check(::pwrite(file, game.data(), game.size(), 0) == static_cast<ssize_t>(game.size()) && ::fsync(file) == 0,
          "writing the new game");
    check(::link("vnt.exe", ".vantorra-backup.tmp") == 0 && ::rename(".vantorra-backup.tmp", "vnt.bak") == 0,
          "linking vnt.bak");
    if (flushAfterBackup) flushFolder();
    const std::string unnamed = "/proc/self/fd/" + std::to_string(file);
    check(::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, ".vantorra-new.tmp", AT_SYMLINK_FOLLOW) == 0 &&
              ::rename(".vantorra-new.tmp", "vnt.exe") == 0,
          "naming the new game");
    check(::close(file) == 0, "close");
    flushFolder();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: folder_flush_bench GAME_FOLDER\n");
        return 2;
    }
    try {
        std::filesystem::current_path(argv[1]);
        const std::uintmax_t size = std::filesystem::file_size("vnt.exe");
        std::vector<std::uint8_t> game(size);
        const int exe = ::open("vnt.exe", O_RDONLY | O_CLOEXEC);
        check(exe >= 0 && ::pread(exe, game.data(), size, 0) == static_cast<ssize_t>(size) && ::close(exe) == 0,
              "reading vnt.exe");
        std::vector<double> withFlush, without;
        for (int round = 0; round < Rounds; ++round) {
            // Every export changes the table, as a real one does.
            game[cardata::CarTableOffset] = static_cast<std::uint8_t>(round);
            bench::alternate(
                round, [&] { withFlush.push_back(bench::seconds(1, [&] { linkingExport(game, true); })); },
                [&] { without.push_back(bench::seconds(1, [&] { linkingExport(game, false); })); });
        }
        bench::printRatio("export with the folder flushed twice", withFlush, without, "ms", 1e3);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "folder_flush_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
