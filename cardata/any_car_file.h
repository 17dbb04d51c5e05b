// Files of any of the three kinds that hold cars, told apart by their size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

#include "cardata/car_table.h"

namespace cardata {

enum class CarFileKind { carFile, allCarsFile, gameExecutable };

// A file, or a pair of files, of a kind that does not fit the operation.
class WrongFileKind : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 176 bytes is a car file, 5984 an all-cars (or defaults) file, at least
// 1864812 a game executable; any other size is a WrongFileKind.
CarFileKind carFileKindOfSize(std::uintmax_t size);

// The cars of one file: all of a table, or the one car of a car file as car 0.
struct Cars {
    CarFileKind kind = CarFileKind::allCarsFile;
    CarTable table{};

    int count() const { return kind == CarFileKind::carFile ? 1 : CarCount; }
};

// Opens the file for reading only, so that read-only files can be viewed, by
// the name its folder stores (findIgnoringCase).
Cars readCars(const std::filesystem::path& fileName);

// The cars of a whole file already in memory, told by its size as readCars
// tells a file's.
Cars carsOfBytes(std::span<const std::uint8_t> file);

// Writes the cars back into a file of their kind with the editor's own safe
// writes: a game executable by exporting all cars (vnt.bak beside it first),
// an all-cars or car file by saving it.
void writeCars(const Cars& cars, const std::filesystem::path& fileName);

}  // namespace cardata
