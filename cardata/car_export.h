#pragma once

#include <cstddef>
#include <filesystem>

namespace cardata {

struct CarTable;

inline constexpr std::size_t CopyBlockSize = 65536;
inline constexpr int SpliceBlock = 28;
inline constexpr std::size_t SpliceHead = 23820;
static_assert(SpliceBlock * CopyBlockSize + SpliceHead == 1858828);

// Both copy the game executable to vnt.bak in its folder, then rebuild it from
// vnt.bak with the table (or one record) spliced in. The executable is replaced
// only once the rebuilt file is complete on disk, so a failure leaves the game
// as it was. The editor exports vnt.exe of the current directory; the command
// line names the executable it patches.
void exportAllCars(const CarTable& table, const std::filesystem::path& executable = "vnt.exe");
void exportCar(const CarTable& table, int carIndex, const std::filesystem::path& executable = "vnt.exe");

}  // namespace cardata
