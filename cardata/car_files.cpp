#include <algorithm>
#include <array>

#include "cardata/car_table.h"
#include "cardata/file_io.h"

namespace cardata {

namespace {

void saveBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& fileName) {
    io::ReplacementFile out(fileName);
    for (std::uint8_t byte : bytes) out.file().write({&byte, 1});
    out.commit();
}

// Reads target.size() bytes from `start` and stores them only once all have
// arrived, so a short or unreadable file leaves the table as it was.
void loadBytes(const std::filesystem::path& fileName, off_t start, std::span<std::uint8_t> target) {
    io::File in = io::File::openExisting(fileName);
    in.seek(start);
    std::array<std::uint8_t, CarTableSize> received;
    for (std::size_t i = 0; i < target.size(); ++i) received[i] = in.readByte();
    in.close();
    std::copy_n(received.begin(), target.size(), target.begin());
}

}  // namespace

void saveCarFile(const CarTable& table, int carIndex, const std::filesystem::path& fileName) {
    saveBytes(recordBytes(table, carIndex), fileName);
}

void loadCarFile(CarTable& table, int carIndex, const std::filesystem::path& fileName) {
    loadBytes(fileName, CarNameSize, specBytes(table, carIndex));
}

void saveAllCarsFile(const CarTable& table, const std::filesystem::path& fileName) {
    saveBytes(tableBytes(table), fileName);
}

void loadAllCarsFile(CarTable& table, const std::filesystem::path& fileName) {
    loadBytes(fileName, 0, tableBytes(table));
}

void loadDefaults(CarTable& table) { loadAllCarsFile(table, "vnt_cars.all"); }

}  // namespace cardata
