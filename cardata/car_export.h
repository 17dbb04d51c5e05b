#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "cardata/file_io.h"

namespace cardata {

struct CarTable;

// Both write the table (or one record) into the game executable, keeping the
// old executable as vnt.bak in its folder. Where the executable can be
// replaced whole, the new file is complete on disk before it takes the name
// and the old one becomes vnt.bak as it is; otherwise vnt.bak is a complete
// copy on disk before the changed bytes are written into the executable.
// Exports of one game take turns across processes, through any of its names.
// The editor exports vnt.exe of the game's folder, as Windows finds it
// (findAsWindowsDoes); the command line names the executable it patches.
// Either is opened by the name its folder stores, whatever the spelling given
// (io::findIgnoringCase). A game with further names (hard links) on a drive
// that may keep a lock for each name is refused (IoError::moreThanOneName).
// Each reports the way it wrote.
io::WayTaken exportAllCars(const CarTable& table, const std::filesystem::path& executable);
io::WayTaken exportCar(const CarTable& table, int carIndex, const std::filesystem::path& executable);

// Exports that are given the records they expect the executable to hold (all of them, or the one car's record): when it
// holds others (another program wrote it), they write nothing and return the table the executable holds. The check and
// the write are one step under the export lock.
std::optional<CarTable> exportAllCars(const CarTable& table, const CarTable& expected,
                                      const std::filesystem::path& executable);
std::optional<CarTable> exportCar(const CarTable& table, int carIndex, const CarTable& expected,
                                  const std::filesystem::path& executable);

// The one step every writer of a game executable takes: under the export
// lock, `change` is given the table the executable holds, read afresh, turns
// it into the table to write and returns true, or returns false to write
// nothing. What it decides is written the way an export writes; it reports
// the way and the backup written, nothing when it wrote nothing.
std::optional<io::Exported> exportChanged(const std::filesystem::path& executable,
                                          const std::function<bool(CarTable& table)>& change);

// Refuses what every export refuses before it writes: a game, or the backup
// beside it, that the player marked read-only (on Windows). Each export
// checks it; a dry run calls it to be refused as the export would be.
void expectExportable(const std::filesystem::path& executable);

}  // namespace cardata
