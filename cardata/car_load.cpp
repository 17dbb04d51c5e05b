#include "cardata/car_load.h"

#include <algorithm>
#include <array>

#include "cardata/car_table.h"
#include "cardata/file_io.h"
#include "cardata/io_error.h"

namespace cardata {

void loadCarTable(CarTable& table, CarLoadListener& listener, const std::filesystem::path& gameFolder) {
    io::File exe = io::File::openExistingIgnoringCase(gameFolder / "vnt.exe");
    std::array<std::uint8_t, CarTableSize> received;
    const std::size_t count = exe.readAt(CarTableOffset, received);
    exe.close();
    // Read in one call; stored and told in file order as far as the file
    // went, each name byte stored before it is told.
    std::span<std::uint8_t> bytes = tableBytes(table);
    for (std::size_t start = 0; start < CarTableSize && start <= count; start += CarRecordSize) {
        const int car = static_cast<int>(start / CarRecordSize);
        listener.carBegins(car);
        const std::size_t end = std::min(start + CarRecordSize, count);
        std::size_t at = start;
        for (; at < std::min(start + CarNameSize, end); ++at) {
            bytes[at] = received[at];
            listener.nameByte(car, static_cast<int>(at - start), bytes[at]);
        }
        std::copy(received.begin() + static_cast<std::ptrdiff_t>(at),
                  received.begin() + static_cast<std::ptrdiff_t>(end), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (count < CarTableSize) throw IoError::beyondEnd(exe.path());
}

}  // namespace cardata
