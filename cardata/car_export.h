#pragma once

#include <filesystem>

namespace cardata {

struct CarTable;

// Both write the table (or one record) into the game executable, keeping the
// old executable as vnt.bak in its folder. Where the executable can be
// replaced whole, the new file is complete on disk before it takes the name
// and the old one becomes vnt.bak as it is; otherwise vnt.bak is a complete
// copy on disk before the changed bytes are written into the executable.
// Exports of one folder take turns across processes. The editor exports
// vnt.exe of the current directory; the command line names the executable it
// patches.
void exportAllCars(const CarTable& table, const std::filesystem::path& executable = "vnt.exe");
void exportCar(const CarTable& table, int carIndex, const std::filesystem::path& executable = "vnt.exe");

}  // namespace cardata
