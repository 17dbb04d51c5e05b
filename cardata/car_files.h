#pragma once

#include <filesystem>

#include "cardata/file_io.h"

namespace cardata {

struct CarTable;

// Saves replace their file by a complete new one where that keeps everything
// the file is, and write it in place otherwise; loads change the table only
// once all their bytes have arrived. The defaults are vnt_cars.all of the
// game's folder, as Windows finds it. Saves report the way they wrote.
io::WayTaken saveCarFile(const CarTable& table, int carIndex, const std::filesystem::path& fileName);
void loadCarFile(CarTable& table, int carIndex, const std::filesystem::path& fileName);
io::WayTaken saveAllCarsFile(const CarTable& table, const std::filesystem::path& fileName);
void loadAllCarsFile(CarTable& table, const std::filesystem::path& fileName);
void loadDefaults(CarTable& table, const std::filesystem::path& gameFolder);

}  // namespace cardata
