#include "cardata/any_car_file.h"

#include <algorithm>
#include <string>

#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/file_io.h"
#include "cardata/io_error.h"

namespace cardata {

namespace {

// Where a file of this kind holds its cars.
std::size_t carsOffset(CarFileKind kind) { return kind == CarFileKind::gameExecutable ? CarTableOffset : 0; }

std::span<std::uint8_t> carBytes(Cars& cars) {
    return tableBytes(cars.table).first(static_cast<std::size_t>(cars.count()) * CarRecordSize);
}

}  // namespace

CarFileKind carFileKindOfSize(std::uintmax_t size) {
    if (size == CarRecordSize) return CarFileKind::carFile;
    if (size == CarTableSize) return CarFileKind::allCarsFile;
    if (size >= CarTableEnd) return CarFileKind::gameExecutable;
    throw WrongFileKind(
        "not a car file (176 bytes), an all-cars file (5984 bytes) or a game executable (at least 1864812 bytes): it "
        "has " +
        std::to_string(size) + " bytes");
}

Cars readCars(const std::filesystem::path& fileName) {
    // By the name the folder stores, as an export opens the game, so that it
    // reads what the last export wrote through any spelling.
    io::File file = io::File::openReadOnly(io::findIgnoringCase(fileName));
    Cars cars;
    cars.kind = carFileKindOfSize(static_cast<std::uintmax_t>(file.size()));
    const std::span<std::uint8_t> bytes = carBytes(cars);
    // The file may have shrunk since its size was taken.
    if (file.readAt(static_cast<io::Offset>(carsOffset(cars.kind)), bytes) != bytes.size())
        throw IoError::beyondEnd(fileName);
    file.close();
    return cars;
}

Cars carsOfBytes(std::span<const std::uint8_t> file) {
    Cars cars;
    cars.kind = carFileKindOfSize(file.size());
    const std::span<std::uint8_t> bytes = carBytes(cars);
    std::ranges::copy(file.subspan(carsOffset(cars.kind), bytes.size()), bytes.begin());
    return cars;
}

void writeCars(const Cars& cars, const std::filesystem::path& fileName) {
    switch (cars.kind) {
    case CarFileKind::carFile:
        saveCarFile(cars.table, 0, fileName);
        break;
    case CarFileKind::allCarsFile:
        saveAllCarsFile(cars.table, fileName);
        break;
    case CarFileKind::gameExecutable:
        exportAllCars(cars.table, fileName);
        break;
    }
}

}  // namespace cardata
