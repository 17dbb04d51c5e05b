#include "cardata/car_table.h"
#include "cardata/file_io.h"

namespace cardata {

void loadCarTable(CarTable& table, CarLoadListener& listener) {
    io::File exe = io::File::openExisting("vnt.exe");
    exe.seek(CarTableOffset);
    for (int car = 0; car < CarCount; ++car) {
        listener.carBegins(car);
        std::span<std::uint8_t> bytes = recordBytes(table, car);
        for (std::size_t position = 0; position < CarRecordSize; ++position) {
            bytes[position] = exe.readByte();
            if (position < CarNameSize) listener.nameByte(car, static_cast<int>(position), bytes[position]);
        }
    }
    exe.close();
}

}  // namespace cardata
