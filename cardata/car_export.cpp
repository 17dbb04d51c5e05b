#include "cardata/car_export.h"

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

bool sameTables(const CarTable& a, const CarTable& b) { return std::ranges::equal(tableBytes(a), tableBytes(b)); }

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

// One export, as every way of writing it sees it.
struct Export {
    io::Folder& gameFolder;  // where vnt.bak is
    io::Folder& exeFolder;   // where the real executable is (vnt.exe may link there)
    fs::path exeName;        // the real executable's name in exeFolder
    io::File& exe;           // opened first: the old bytes come from it alone
    struct stat game;
    std::optional<struct stat> backup;  // the entry vnt.bak, not what a link there names
    std::span<const std::uint8_t> table;

    bool backupIsGame() const { return backup && sameFile(*backup, game); }
};

// Writes the executable with the new table into `to`, durably.
void writeSpliced(Export& job, io::File& to) {
    const off_t size = job.game.st_size;
    const off_t at = static_cast<off_t>(CarTableOffset);
    const off_t after = static_cast<off_t>(CarTableEnd);
    io::copyBytes(job.exe, to, 0, at);
    to.writeAt(at, job.table);
    io::copyBytes(job.exe, to, after, size - after);
    to.truncate(size);
    to.sync();
}

// vnt.bak becomes a complete copy of the executable, as private as the game
// (made with no more than its mode, then given its owner, group and ACL as
// far as the user may), durable before the executable is written in place.
// The name is replaced (a link at it is replaced, never followed) where the
// folder takes a new file; where it does not, the existing backup is written
// over, but only if it is a plain file of its own that no running program
// holds: never through a link, never into a file with other names, never into
// the executable.
void copyBackup(Export& job) {
    const off_t size = job.game.st_size;
    if (std::optional<io::File> fresh = job.gameFolder.newUnnamedFile(BackupName, job.game.st_mode)) {
        io::shareIdentity(job.exe, *fresh);
        io::copyBytes(job.exe, *fresh, 0, size);
        fresh->sync();
        if (job.gameFolder.putInPlace(*fresh, BackupName)) {
            job.gameFolder.sync(*fresh);
            return;
        }
    }
    const std::optional<struct stat> backup = job.gameFolder.entryStatus(BackupName);
    const fs::path backupPath = job.gameFolder.pathOf(BackupName);
    if (!backup || !S_ISREG(backup->st_mode) || backup->st_nlink != 1 || sameFile(*backup, job.game))
        throw IoError::accessDenied(backupPath);
    std::optional<io::File> written = job.gameFolder.openEntry(BackupName);
    if (!written || !written->leaseForWriting()) throw IoError::accessDenied(backupPath);
    io::shareIdentity(job.exe, *written);
    io::copyBytes(job.exe, *written, 0, size);
    written->truncate(size);
    written->sync();
}

// | replaced | an export, where `vnt.bak` is a writable plain file of yours
// with one name beside `vnt.exe` that no running program holds (the system
// grants a write lease on it) | the new `vnt.exe` is written into the old
// `vnt.bak` and flushed, then the two names are swapped in one step: `vnt.exe`
// is the old or the new game, whole; `vnt.bak` is the old game after the swap,
// but while the new game is written into it, it is partly written |
//
// No file is made or freed. False, with the game untouched, where this way
// cannot be taken; vnt.bak may then hold the new game, and the next way
// replaces it.
bool swapWithBackup(Export& job) {
    const std::optional<struct stat>& backup = job.backup;
    if (!backup || !S_ISREG(backup->st_mode) || backup->st_nlink != 1 || backup->st_uid != ::geteuid() ||
        (backup->st_mode & S_IWUSR) == 0 || job.backupIsGame() || !job.gameFolder.isSameAs(job.exeFolder) ||
        !job.exeFolder.isWritable())
        return false;
    std::optional<io::File> previous = job.gameFolder.openEntry(BackupName);
    // Another process may have put another file there meanwhile. A game
    // still running from an earlier executable holds it open or mapped: the
    // lease is refused then, and the game keeps its bytes.
    if (!previous || !sameFile(previous->status(), *backup) || previous->status().st_nlink != 1 ||
        !previous->leaseForWriting() || !io::takeIdentity(job.exe, *previous))
        return false;
    writeSpliced(job, *previous);
    if (!job.exeFolder.exchange(job.exeName, BackupName)) return false;
    previous->releaseLease();
    job.exeFolder.sync(*previous);
    return true;
}

// | replaced | an export, otherwise (no `vnt.bak` yet, a link there, or a
// running game holds it) | the old `vnt.exe` is linked as `vnt.bak` (not
// copied) and the new `vnt.exe` is made unnamed beside it and named only once
// complete and flushed: `vnt.bak` is the earlier backup or the whole old
// game |
//
// False, with the game untouched, where the new file cannot take the game's
// identity or name.
bool replaceWithNewFile(Export& job) {
    std::optional<io::File> fresh = job.exeFolder.newUnnamedFile(job.exeName, job.game.st_mode);
    if (!fresh || !io::takeIdentity(job.exe, *fresh)) return false;
    const bool linked = job.backupIsGame() || job.gameFolder.putInPlace(job.exe, BackupName);
    writeSpliced(job, *fresh);
    // The backup's new name must be durable no later than the new
    // executable's. In one folder the flush after the rename below makes both
    // durable, in the order they were made.
    if (!linked)
        copyBackup(job);
    else if (!job.gameFolder.isSameAs(job.exeFolder))
        job.gameFolder.sync(job.exe);
    if (!job.exeFolder.putInPlace(*fresh, job.exeName)) return false;
    job.exeFolder.sync(*fresh);
    return true;
}

// | written in place | the file has a second hard link, belongs to another
// user (a group-writable file, say) or to a group you are not in, has
// attributes you may not set, or the folder takes no new file (it is
// read-only, or its file system has no unnamed files) | an export first makes
// `vnt.bak` a complete copy and flushes it, then writes the car table (5984
// bytes) into `vnt.exe`, the one way that writes into the game's own file, so
// a game running from it sees the new bytes: until that write `vnt.exe` is the
// old game; a power loss during it can leave some of the new records written
// and others not, and `vnt.bak` then holds the whole old game to restore. |
void writeInPlace(Export& job) {
    copyBackup(job);
    job.exe.writeAt(static_cast<off_t>(CarTableOffset), job.table);
    job.exe.sync();
}

}  // namespace

// The table the change makes replaces the bytes of the game executable from
// CarTableOffset on; the export only chooses the way it is written.
void exportChanged(const fs::path& executable, const std::function<bool(CarTable& table)>& change) {
    io::Folder gameFolder(executable.parent_path());
    io::File exe = openLocked(gameFolder, executable);
    const struct stat game = exe.status();
    // The splice cannot reproduce a shorter file faithfully.
    if (game.st_size < static_cast<off_t>(CarTableEnd)) throw IoError::tooShortForCarTable(executable);
    CarTable table;
    if (exe.readAt(static_cast<off_t>(CarTableOffset), tableBytes(table)) != CarTableSize)
        throw IoError::beyondEnd(executable);
    if (!change(table)) return;

    // Where vnt.exe is vnt.bak, or reaches its file through it, the backup
    // would take the game's place: nothing is written.
    if (gameFolder.isOnPathOf(executable, BackupName)) throw IoError::accessDenied(executable);
    // vnt.exe may be a link to the real file elsewhere: that file is replaced.
    const fs::path real = io::resolveLinks(executable);
    io::Folder exeFolder(real.parent_path());
    gameFolder.removeStaleTemporaries();
    if (!exeFolder.isSameAs(gameFolder)) exeFolder.removeStaleTemporaries();
    Export job{gameFolder,
               exeFolder,
               real.filename(),
               exe,
               game,
               gameFolder.entryStatus(BackupName),
               tableBytes(std::as_const(table))};
    // A link at vnt.bak is replaced; a folder, FIFO, device or socket is not.
    if (job.backup && !S_ISREG(job.backup->st_mode) && !S_ISLNK(job.backup->st_mode))
        throw IoError::accessDenied(gameFolder.pathOf(BackupName));

    // Replaced where the game has no other name than vnt.exe (and vnt.bak).
    const bool replaceable = game.st_nlink == (job.backupIsGame() ? 2 : 1);
    if (replaceable && (swapWithBackup(job) || replaceWithNewFile(job))) return;
    writeInPlace(job);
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
