#include <array>

#include "cardata/car_table.h"
#include "cardata/file_io.h"

namespace cardata {

void loadCarTable(CarTable& table, CarLoadListener& listener) {
    io::File exe = io::File::openExisting("vnt.exe");
    std::array<std::uint8_t, CarTableSize> received;
    const std::size_t count = exe.readAt(CarTableOffset, received);
    exe.close();
    // Read in one call, stored and told byte by byte in file order, as far as
    // the file went.
    std::span<std::uint8_t> bytes = tableBytes(table);
    for (std::size_t at = 0; at < count; ++at) {
        const int car = static_cast<int>(at / CarRecordSize);
        const std::size_t position = at % CarRecordSize;
        if (position == 0) listener.carBegins(car);
        bytes[at] = received[at];
        if (position < CarNameSize) listener.nameByte(car, static_cast<int>(position), bytes[at]);
    }
    if (count < CarTableSize) {
        // A file ending on a record's edge still began the next car before
        // it ran out.
        if (count % CarRecordSize == 0) listener.carBegins(static_cast<int>(count / CarRecordSize));
        throw IoError("Read beyond end of file");
    }
}

}  // namespace cardata
