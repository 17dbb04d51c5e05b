#pragma once

#include <cstdint>
#include <filesystem>

namespace cardata {

struct CarTable;

// Told about each car and each name byte while the table is read, so that the
// car list can be built as the bytes arrive.
class CarLoadListener {
public:
    virtual void carBegins(int carIndex) = 0;
    virtual void nameByte(int carIndex, int position, std::uint8_t value) = 0;

protected:
    ~CarLoadListener() = default;
};

// Reads the table out of vnt.exe of the game's folder, as Windows finds it,
// and tells the listener of each car and name byte in file order. A file that
// ends part way keeps every byte stored and every notification told up to its
// end.
void loadCarTable(CarTable& table, CarLoadListener& listener, const std::filesystem::path& gameFolder);

}  // namespace cardata
