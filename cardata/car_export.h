#pragma once

#include <cstddef>

namespace cardata {

struct CarTable;

inline constexpr std::size_t CopyBlockSize = 65536;
inline constexpr int SpliceBlock = 28;
inline constexpr std::size_t SpliceHead = 23820;
static_assert(SpliceBlock * CopyBlockSize + SpliceHead == 1858828);

// Both copy vnt.exe to vnt.bak, then rebuild vnt.exe from vnt.bak with the
// table (or one record) spliced in. vnt.exe is replaced only once the rebuilt
// file is complete on disk, so a failure leaves the game as it was.
void exportAllCars(const CarTable& table);
void exportCar(const CarTable& table, int carIndex);

}  // namespace cardata
