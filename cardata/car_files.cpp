#include <algorithm>
#include <array>
#include <optional>

#include "cardata/car_table.h"
#include "cardata/file_io.h"

namespace cardata {

namespace {

// An existing file is replaced by a complete new one when that keeps
// everything it is (one name, its owner, group, attributes and mode), and
// written in place otherwise; a new file is made complete before it takes its
// name. A symbolic link chosen as the target is followed: the file it points
// to is saved.
void saveBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& fileName) {
    const std::filesystem::path target = io::resolveLinks(fileName);
    const std::filesystem::path name = target.filename();
    io::Folder folder(target.parent_path());
    folder.removeStaleTemporaries({name});
    std::optional<io::File> old = folder.openEntry(name);
    if (!old || old->status().st_nlink == 1) {
        // Made no wider than the old file, whose identity it then takes.
        std::optional<io::NewFile> fresh = folder.newFile(name, old ? old->status().st_mode : 0666);
        if (!fresh && !old) throw IoError::accessDenied(folder.pathOf(name));
        if (fresh && (!old || io::takeIdentity(*old, fresh->file()))) {
            fresh->file().writeAt(0, bytes);
            fresh->file().sync();
            // A FUSE driver would keep the old file, still open, under a
            // hidden name of its own.
            if (old) old->close();
            folder.putInPlace(*fresh, name);
            folder.sync(fresh->file());
            return;
        }
    }
    old->writeAt(0, bytes);
    old->truncate(static_cast<off_t>(bytes.size()));
    old->sync();
}

// Reads target.size() bytes from `start` and stores them only once all have
// arrived, so a short or unreadable file leaves the table as it was.
void loadBytes(io::File in, off_t start, std::span<std::uint8_t> target) {
    std::array<std::uint8_t, CarTableSize> received;
    const std::span<std::uint8_t> wanted = std::span(received).first(target.size());
    if (in.readAt(start, wanted) != wanted.size()) throw IoError::beyondEnd(in.path());
    in.close();
    std::copy(wanted.begin(), wanted.end(), target.begin());
}

}  // namespace

void saveCarFile(const CarTable& table, int carIndex, const std::filesystem::path& fileName) {
    saveBytes(recordBytes(table, carIndex), fileName);
}

void loadCarFile(CarTable& table, int carIndex, const std::filesystem::path& fileName) {
    loadBytes(io::File::openExisting(fileName), CarNameSize, specBytes(table, carIndex));
}

void saveAllCarsFile(const CarTable& table, const std::filesystem::path& fileName) {
    saveBytes(tableBytes(table), fileName);
}

void loadAllCarsFile(CarTable& table, const std::filesystem::path& fileName) {
    loadBytes(io::File::openExisting(fileName), 0, tableBytes(table));
}

void loadDefaults(CarTable& table) {
    loadBytes(io::File::openExistingIgnoringCase("vnt_cars.all"), 0, tableBytes(table));
}

}  // namespace cardata
