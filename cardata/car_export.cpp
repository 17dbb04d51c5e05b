#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "cardata/car_table.h"
#include "cardata/file_io.h"

namespace cardata {

namespace {

namespace fs = std::filesystem;

const fs::path BackupName = "vnt.bak";

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Exports of one folder take turns across processes, so that each one's
// backup is the game as the one before left it. A folder that cannot be read
// cannot be locked; the executable itself is locked then, and once the lock is
// held it must still be the file named vnt.exe (an export that held it before
// may have renamed a new file into place).
io::File openLocked(io::Folder& gameFolder, const fs::path& executable) {
    const bool folderLocked = gameFolder.lock();
    for (;;) {
        io::File exe = io::File::openExisting(executable);
        if (!folderLocked) exe.lock();
        if (exe.isNamedBy(executable)) return exe;
    }
}

// vnt.bak becomes a complete copy of the executable, durable before the
// executable is written in place. The name is replaced (a link at it is
// replaced, never followed) where the folder takes a new file; where it does
// not, the existing backup is written over, but only if it is a plain file of
// its own: never through a link, never into a file with other names, never
// into the executable.
void copyBackup(io::Folder& gameFolder, io::File& exe) {
    const off_t size = exe.size();
    if (std::optional<io::File> fresh = gameFolder.newUnnamedFile()) {
        io::copyBytes(exe, *fresh, 0, size);
        fresh->sync();
        if (gameFolder.putInPlace(*fresh, BackupName)) {
            gameFolder.sync(*fresh);
            return;
        }
    }
    const std::optional<struct stat> backup = gameFolder.entryStatus(BackupName);
    if (!backup || !S_ISREG(backup->st_mode) || backup->st_nlink != 1 || sameFile(*backup, exe.status()))
        throw IoError("File access denied");
    std::optional<io::File> written = gameFolder.openEntry(BackupName);
    if (!written) throw IoError("File access denied");
    io::copyBytes(exe, *written, 0, size);
    written->truncate(size);
    written->sync();
}

// The previous backup, where it is a writable plain file of the user's own
// with one name beside the executable, in a folder where it can take the
// executable's name: it can be rewritten as the new executable, so that no
// file is made or freed.
std::optional<io::File> reusableBackup(io::Folder& gameFolder, io::Folder& exeFolder,
                                       const std::optional<struct stat>& backup, const struct stat& game) {
    if (!backup || !S_ISREG(backup->st_mode) || backup->st_nlink != 1 || backup->st_uid != ::geteuid() ||
        (backup->st_mode & S_IWUSR) == 0 || sameFile(*backup, game) || !gameFolder.isSameAs(exeFolder) ||
        !exeFolder.isWritable())
        return std::nullopt;
    std::optional<io::File> previous = gameFolder.openEntry(BackupName);
    // Another process may have put another file there meanwhile.
    if (previous && (!sameFile(previous->status(), *backup) || previous->status().st_nlink != 1)) return std::nullopt;
    return previous;
}

// Writes the executable with `spliced` at `at` into `to`, durably.
void writeSpliced(io::File& exe, io::File& to, off_t at, std::span<const std::uint8_t> spliced) {
    const off_t size = exe.size();
    const off_t after = at + static_cast<off_t>(spliced.size());
    io::copyBytes(exe, to, 0, at);
    to.writeAt(at, spliced);
    io::copyBytes(exe, to, after, size - after);
    to.truncate(size);
    to.sync();
}

bool sameTables(const CarTable& a, const CarTable& b) { return std::ranges::equal(tableBytes(a), tableBytes(b)); }

}  // namespace

// The table the change makes replaces the bytes of the game executable from
// CarTableOffset on. The old bytes come from the executable's own descriptor,
// opened first, so nothing done to vnt.bak meanwhile can reach the game.
void exportChanged(const fs::path& executable, const std::function<bool(CarTable& table)>& change) {
    io::Folder gameFolder(executable.parent_path());
    io::File exe = openLocked(gameFolder, executable);
    const off_t size = exe.size();
    // The splice below cannot reproduce a shorter file faithfully.
    if (size < static_cast<off_t>(CarTableEnd)) throw IoError("vnt.exe is too short to hold the car table");
    const off_t at = static_cast<off_t>(CarTableOffset);
    CarTable table;
    if (exe.readAt(at, tableBytes(table)) != CarTableSize) throw IoError("Read beyond end of file");
    if (!change(table)) return;
    const std::span<const std::uint8_t> spliced = tableBytes(std::as_const(table));

    // vnt.exe may be a link to the real file elsewhere: that file is replaced.
    const fs::path real = io::resolveLinks(executable);
    io::Folder exeFolder(real.parent_path());
    const struct stat status = exe.status();
    const std::optional<struct stat> backup = gameFolder.entryStatus(BackupName);
    // A link at vnt.bak is replaced; a folder, FIFO, device or socket is not.
    if (backup && !S_ISREG(backup->st_mode) && !S_ISLNK(backup->st_mode)) throw IoError("File access denied");
    const bool backupIsGame = backup && sameFile(*backup, status);

    // Replaced: the old file is never written again, so it becomes vnt.bak as
    // it is, and only the new file is written. Where the previous backup can
    // be rewritten as the new executable, the two swap names in one step;
    // otherwise the new file is made unnamed and the old one linked as
    // vnt.bak.
    if (status.st_nlink == (backupIsGame ? 2 : 1)) {
        std::optional<io::File> previous = reusableBackup(gameFolder, exeFolder, backup, status);
        if (previous && io::takeIdentity(exe, *previous)) {
            writeSpliced(exe, *previous, at, spliced);
            if (exeFolder.exchange(real.filename(), BackupName)) {
                exeFolder.sync(*previous);
                return;
            }
            // vnt.bak holds the new bytes now; written in place below, it
            // becomes the backup again.
        } else if (std::optional<io::File> fresh = exeFolder.newUnnamedFile(); fresh && io::takeIdentity(exe, *fresh)) {
            const bool linked = backupIsGame || gameFolder.putInPlace(exe, BackupName);
            writeSpliced(exe, *fresh, at, spliced);
            // The backup's new name must be durable no later than the new
            // executable's. In one folder the flush after the rename below
            // makes both durable, in the order they were made.
            if (!linked)
                copyBackup(gameFolder, exe);
            else if (!gameFolder.isSameAs(exeFolder))
                gameFolder.sync(exe);
            if (exeFolder.putInPlace(*fresh, real.filename())) {
                exeFolder.sync(*fresh);
                return;
            }
        }
    }

    // Written in place: a file with other names, of another owner, with
    // attributes that cannot be copied, or in a folder that takes no new file.
    copyBackup(gameFolder, exe);
    exe.writeAt(at, spliced);
    exe.sync();
}

void exportAllCars(const CarTable& table, const fs::path& executable) {
    exportChanged(executable, [&](CarTable& held) {
        held = table;
        return true;
    });
}

void exportCar(const CarTable& table, int carIndex, const fs::path& executable) {
    exportChanged(executable, [&](CarTable& held) {
        record(held, carIndex) = record(table, carIndex);
        return true;
    });
}

std::optional<CarTable> exportAllCars(const CarTable& table, const CarTable& expected, const fs::path& executable) {
    std::optional<CarTable> found;
    exportChanged(executable, [&](CarTable& held) {
        if (!sameTables(held, expected)) {
            found = held;
            return false;
        }
        held = table;
        return true;
    });
    return found;
}

std::optional<CarTable> exportCar(const CarTable& table, int carIndex, const CarTable& expected,
                                  const fs::path& executable) {
    std::optional<CarTable> found;
    exportChanged(executable, [&](CarTable& held) {
        if (!std::ranges::equal(recordBytes(held, carIndex), recordBytes(expected, carIndex))) {
            found = held;
            return false;
        }
        record(held, carIndex) = record(table, carIndex);
        return true;
    });
    return found;
}

}  // namespace cardata
