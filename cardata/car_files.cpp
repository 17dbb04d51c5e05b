/*
 * Saves and loads one car's record or a whole table as a file, writing through io::saveFile and
 * reading through loadBytes. A car file holds the whole 176-byte record, but its load takes only
 * the bytes after the name area, so the car's name in the table stays as it was.
 */
#include "cardata/car_files.h"

#include <algorithm>
#include <array>

#include "cardata/car_table.h"
#include "cardata/file_io.h"
#include "cardata/io_error.h"

namespace cardata {

namespace {

// Reads target.size() bytes from `start` and stores them only once all have
// arrived, so a short or unreadable file leaves the table as it was.
void loadBytes(io::File in, io::Offset start, std::span<std::uint8_t> target) {
    // Sized for the largest read, a whole table; shorter targets use only its front.
    std::array<std::uint8_t, CarTableSize> received;
    const std::span<std::uint8_t> wanted = std::span(received).first(target.size());
    if (in.readAt(start, wanted) != wanted.size()) throw IoError::beyondEnd(in.path());
    in.close();
    std::copy(wanted.begin(), wanted.end(), target.begin());
}

}  // namespace

io::WayTaken saveCarFile(const CarTable& table, int carIndex, const std::filesystem::path& fileName) {
    return io::saveFile(fileName, recordBytes(table, carIndex));
}

void loadCarFile(CarTable& table, int carIndex, const std::filesystem::path& fileName) {
    // The file's spec bytes start at CarNameSize, and they land in the same place of car
    // carIndex's record.
    loadBytes(io::File::openExisting(fileName), CarNameSize, specBytes(table, carIndex));
}

io::WayTaken saveAllCarsFile(const CarTable& table, const std::filesystem::path& fileName) {
    return io::saveFile(fileName, tableBytes(table));
}

void loadAllCarsFile(CarTable& table, const std::filesystem::path& fileName) {
    loadBytes(io::File::openExisting(fileName), 0, tableBytes(table));
}

void loadDefaults(CarTable& table, const std::filesystem::path& gameFolder) {
    // The defaults file is found in the game folder by vnt_cars.all in any case of its letters.
    loadBytes(io::File::openExistingIgnoringCase(gameFolder / "vnt_cars.all"), 0, tableBytes(table));
}

}  // namespace cardata
