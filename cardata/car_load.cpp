/*
 * Reads the table bytes for loadCarTable and raises its short-file failure out of line.
 */
#include "cardata/car_load.h"

#include "cardata/file_io.h"
#include "cardata/io_error.h"

namespace cardata {

TableBytesRead readTableBytes(std::span<std::uint8_t, CarTableSize> bytes, const std::filesystem::path& gameFolder) {
    io::File exe = io::File::openExistingIgnoringCase(gameFolder / "vnt.exe");
    // count may fall short of CarTableSize; loadCarTable stores what arrived, then fails.
    const std::size_t count = exe.readAt(CarTableOffset, bytes);
    exe.close();
    return {count, exe.path()};
}

void tableEndsEarly(const std::filesystem::path& file) { throw IoError::beyondEnd(file); }

}  // namespace cardata
