#include <vector>

#include "cardata/car_table.h"
#include "cardata/file_io.h"

namespace cardata {

namespace {

// `spliced` replaces the bytes of the game executable from CarTableOffset +
// tableOffset on; every other byte of it is copied through vnt.bak.
void exportSplice(const std::filesystem::path& executable, std::span<const std::uint8_t> spliced,
                  std::size_t tableOffset) {
    const std::filesystem::path backupName = executable.parent_path() / "vnt.bak";
    std::vector<std::uint8_t> block(CopyBlockSize);

    {
        io::File exe = io::File::openExisting(executable);
        // The rebuild below cannot reproduce a shorter file faithfully.
        if (exe.size() < static_cast<off_t>(CarTableEnd)) throw IoError("vnt.exe is too short to hold the car table");
        io::File backup = io::File::create(backupName);
        while (std::size_t n = exe.read(block)) backup.write({block.data(), n});
        backup.sync();
        backup.close();
        exe.close();
    }

    io::File backup = io::File::openExisting(backupName);
    backup.seek(0);
    io::ReplacementFile exe(executable);
    for (int step = 0;;) {
        std::size_t n = backup.read(block);
        if (step == SpliceBlock) n = SpliceHead + tableOffset;
        exe.file().write({block.data(), n});
        if (step == SpliceBlock) {
            for (std::uint8_t byte : spliced) exe.file().write({&byte, 1});
            backup.seek(static_cast<off_t>(CarTableOffset + tableOffset + spliced.size()));
        }
        ++step;
        if (n != CopyBlockSize && step > SpliceBlock + 2) break;
    }
    exe.commit();
    backup.close();
}

}  // namespace

void exportAllCars(const CarTable& table, const std::filesystem::path& executable) {
    exportSplice(executable, tableBytes(table), 0);
}

void exportCar(const CarTable& table, int carIndex, const std::filesystem::path& executable) {
    exportSplice(executable, recordBytes(table, carIndex), static_cast<std::size_t>(carIndex) * CarRecordSize);
}

}  // namespace cardata
