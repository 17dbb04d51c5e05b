#include <algorithm>
#include <optional>
#include <utility>

#include "cardata/file_io_posix.h"
#include "cardata/io_error.h"

namespace cardata::io {

namespace {

namespace fs = std::filesystem;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// One export, as every way of writing it sees it.
struct Export {
    Folder& gameFolder;   // where vnt.bak is
    Folder& exeFolder;    // where the real executable is (vnt.exe may link there)
    fs::path exeName;     // the real executable's name in exeFolder
    fs::path backupName;  // vnt.bak, or the backup of another case beside VNT.EXE
    File& exe;            // opened first: the old bytes come from it alone
    struct stat game;
    std::optional<struct stat> backup;  // the entry vnt.bak, not what a link there names
    off_t position;                     // where the new bytes go
    std::span<const std::uint8_t> bytes;

    bool backupIsGame() const { return backup && sameFile(*backup, game); }
};

// Writes the executable with the new bytes into `to`, durably.
void writeSpliced(Export& job, File& to) {
    const off_t size = job.game.st_size;
    const off_t at = job.position;
    const off_t after = at + static_cast<off_t>(job.bytes.size());
    copyBytes(job.exe, to, 0, at);
    to.writeAt(at, job.bytes);
    copyBytes(job.exe, to, after, size - after);
    to.truncate(size);
    to.sync();
}

// vnt.bak becomes a complete copy of the executable, durable, as private as
// the game (made with no more than its mode, then given its owner, group and
// ACL as far as the user may). Where the folder takes a new file the copy is
// made as one and takes the name (a link there is replaced, never followed;
// the earlier backup is never opened), so vnt.bak is the earlier backup until
// the whole copy is. Where it does not, the existing backup is written over,
// but only if it is a plain file of its own that no running program holds:
// never through a link, never into a file with other names, never into the
// executable.
void copyBackup(Export& job) {
    const off_t size = job.game.st_size;
    if (std::optional<NewFile> fresh = job.gameFolder.newFile(job.backupName, job.game.st_mode)) {
        shareIdentity(job.exe, fresh->file());
        copyBytes(job.exe, fresh->file(), 0, size);
        fresh->file().sync();
        job.gameFolder.putInPlace(*fresh, job.backupName);
        job.gameFolder.sync(fresh->file());
        return;
    }
    const std::optional<struct stat>& backup = job.backup;
    const fs::path backupPath = job.gameFolder.pathOf(job.backupName);
    if (!backup || !S_ISREG(backup->st_mode) || backup->st_nlink != 1 || job.backupIsGame())
        throw IoError::accessDenied(backupPath);
    std::optional<File> written = job.gameFolder.openEntry(job.backupName);
    if (!written || !sameFile(statusOf(*written), *backup) || isOpenElsewhere(*written))
        throw IoError::accessDenied(backupPath);
    shareIdentity(job.exe, *written);
    copyBytes(job.exe, *written, 0, size);
    written->truncate(size);
    written->sync();
}

// | replaced | an export, where the game has no other name (`vnt.bak` aside),
// you may give a new file its owner, group and attributes, and the folder
// takes new files | the new `vnt.exe` is made beside the old one (unnamed, or
// under a temporary name where the drive has no unnamed files) and flushed;
// the old game then becomes `vnt.bak` (linked, or copied where the drive has
// no hard links) and the folder is flushed; only then does the new file take
// the name `vnt.exe`. `vnt.exe` is the whole old or new game; `vnt.bak` is the
// earlier backup or the whole old game, never the new one |
//
// False, with nothing changed, where the new file cannot be made or take the
// game's identity.
bool replaceWithNewFile(Export& job) {
    std::optional<NewFile> fresh = job.exeFolder.newFile(job.exeName, job.game.st_mode);
    if (!fresh || !takeIdentity(job.exe, fresh->file())) return false;
    writeSpliced(job, fresh->file());
    // The backup's name is durable before the new game takes the game's, so
    // that once vnt.exe is new, vnt.bak is the game before it.
    if (!job.backupIsGame()) {
        if (job.gameFolder.linkInPlace(job.exe, job.backupName))
            job.gameFolder.sync(job.exe);
        else
            copyBackup(job);
    }
    job.exeFolder.putInPlace(*fresh, job.exeName);
    // A FUSE driver keeps a replaced file that is still open under a hidden
    // name of its own until it is closed: closed before the flush, so that
    // the flush takes its removal with it. Exports that waited for the old
    // file's lock now find vnt.exe names the new one, whose lock is held.
    job.exe.close();
    job.exeFolder.sync(fresh->file());
    return true;
}

// | written in place | the file has a second hard link, belongs to another
// user (a group-writable file, say) or to a group you are not in, has
// attributes you may not set, or the folder takes no new file (it is
// read-only) | an export first makes `vnt.bak` a complete copy and flushes it,
// then writes the car table (5984 bytes) into `vnt.exe`, the one way that
// writes into the game's own file, so a game running from it sees the new
// bytes: until that write `vnt.exe` is the old game; a power loss during it
// can leave some of the new records written and others not, and `vnt.bak`
// then holds the whole old game to restore. |
void writeInPlace(Export& job) {
    copyBackup(job);
    job.exe.writeAt(job.position, job.bytes);
    job.exe.sync();
}

}  // namespace

void exportInto(File& exe, const fs::path& executable, const fs::path& backupBaseName, Offset position,
                std::span<const std::uint8_t> bytes) {
    Folder gameFolder(executable.parent_path());
    const fs::path backupName = gameFolder.findIgnoringCase(backupBaseName);
    // Where vnt.exe is vnt.bak, or reaches its file through it, the backup
    // would take the game's place: nothing is written.
    if (gameFolder.isOnPathOf(executable, backupName)) throw IoError::accessDenied(executable);
    // vnt.exe may be a link to the real file elsewhere: that file is replaced.
    const fs::path real = resolveLinks(executable);
    Folder exeFolder(real.parent_path());
    // What killed exports and saves left goes first, so that a name it left
    // never counts as one of the game's.
    gameFolder.removeStaleTemporaries({backupName, real.filename()}, &exe);
    if (!exeFolder.isSameAs(gameFolder)) exeFolder.removeStaleTemporaries({real.filename()}, &exe);
    Export job{
        gameFolder, exeFolder, real.filename(), backupName, exe, statusOf(exe), gameFolder.entryStatus(backupName),
        position,   bytes};
    // A link at vnt.bak is replaced; a folder, FIFO, device or socket is not.
    if (job.backup && !S_ISREG(job.backup->st_mode) && !S_ISLNK(job.backup->st_mode))
        throw IoError::accessDenied(gameFolder.pathOf(backupName));

    // Replaced where the game has no other name than vnt.exe (and vnt.bak).
    const bool replaceable = job.game.st_nlink == (job.backupIsGame() ? 2U : 1U);
    if (replaceable && replaceWithNewFile(job)) return;
    writeInPlace(job);
}

// An existing file is replaced by a complete new one when that keeps
// everything it is (one name, its owner, group, attributes and mode), and
// written in place otherwise; a new file is made complete before it takes its
// name. A symbolic link chosen as the target is followed: the file it points
// to is saved.
void saveFile(const fs::path& fileName, std::span<const std::uint8_t> bytes) {
    const fs::path target = resolveLinks(fileName);
    const fs::path name = target.filename();
    Folder folder(target.parent_path());
    folder.removeStaleTemporaries({name});
    std::optional<File> old = folder.openEntry(name);
    if (!old || statusOf(*old).st_nlink == 1) {
        // Made no wider than the old file, whose identity it then takes.
        std::optional<NewFile> fresh = folder.newFile(name, old ? statusOf(*old).st_mode : 0666);
        if (!fresh && !old) throw IoError::accessDenied(folder.pathOf(name));
        if (fresh && (!old || takeIdentity(*old, fresh->file()))) {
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

}  // namespace cardata::io
