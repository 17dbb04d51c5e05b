#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "cardata/car_table.h"

namespace cardata {

// Told about each car and each name byte while the table is read, so that the
// car list can be built as the bytes arrive. A listener is known when the
// load is compiled, so that telling it of a byte costs no more than the byte.
template <typename Listener>
concept CarLoadListener = requires(Listener& listener, int carIndex, int position, std::uint8_t value) {
    listener.carBegins(carIndex);
    listener.nameByte(carIndex, position, value);
};

// The table's bytes as vnt.exe of the game's folder (as Windows finds it)
// holds them, read in one call; how many it holds, and the file.
struct TableBytesRead {
    std::size_t count;
    std::filesystem::path file;
};
TableBytesRead readTableBytes(std::span<std::uint8_t, CarTableSize> bytes, const std::filesystem::path& gameFolder);
// The failure of a vnt.exe that ends before the table does.
[[noreturn]] void tableEndsEarly(const std::filesystem::path& file);

// Reads the table out of vnt.exe of the game's folder and tells the listener
// of each car and name byte in file order. A file that ends part way keeps
// every byte stored and every notification told up to its end.
template <CarLoadListener Listener>
void loadCarTable(CarTable& table, Listener& listener, const std::filesystem::path& gameFolder) {
    std::array<std::uint8_t, CarTableSize> received;
    const TableBytesRead read = readTableBytes(received, gameFolder);
    // Stored and told in file order as far as the file went, each name byte
    // stored before it is told.
    const std::span<std::uint8_t> bytes = tableBytes(table);
    for (std::size_t start = 0; start < CarTableSize && start <= read.count; start += CarRecordSize) {
        const int car = static_cast<int>(start / CarRecordSize);
        listener.carBegins(car);
        const std::size_t end = std::min(start + CarRecordSize, read.count);
        std::size_t at = start;
        for (; at < std::min(start + CarNameSize, end); ++at) {
            bytes[at] = received[at];
            listener.nameByte(car, static_cast<int>(at - start), bytes[at]);
        }
        std::copy(received.begin() + static_cast<std::ptrdiff_t>(at),
                  received.begin() + static_cast<std::ptrdiff_t>(end), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (read.count < CarTableSize) tableEndsEarly(read.file);
}

}  // namespace cardata
