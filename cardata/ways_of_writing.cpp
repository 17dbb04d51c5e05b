// The ways of writing, once for every system, on the basic calls of its file
// layer (file_layer.h). Each says where it flushes what, and what a system
// cannot flush.
#include <optional>
#include <utility>

#include "cardata/file_layer.h"
#include "cardata/io_error.h"

namespace cardata::io {

namespace {

namespace fs = std::filesystem;

// Gives the complete new file `made` the name `name` in `folder`, by `give`,
// which replaces `old`, the file that has it. A driver may remove the old
// name and then fail to give it to the new file (fusefat, its root folder all
// but full, renaming over a file still open): the name is never left to
// nothing while the new file is complete. `old` is closed and the name given
// again; where even that fails, the new file is kept under its temporary
// name, and the error says where it is and where the file before it is
// (`before`, an export's backup). The name goes only as the new file takes
// it, after every other step of `give`.
template <typename Give>
void giveName(Folder& folder, NewFile& made, const fs::path& name, File& old, const std::optional<fs::path>& before,
              Give give) {
    try {
        give();
        return;
    } catch (const IoError&) {
        if (folder.holdsFile(name)) throw;
    }
    old.close();
    try {
        folder.putInPlace(made, name);
    } catch (const IoError& error) {
        if (folder.holdsFile(name)) throw;
        throw IoError::nameLost(folder.pathOf(name), made.keep(), before, error.errorNumber());
    }
}

// One export, as every way of writing it sees it.
struct Export {
    Folder& gameFolder;   // where vnt.bak is
    Folder& exeFolder;    // where the real executable is (vnt.exe may link there)
    fs::path exeName;     // the real executable's name in exeFolder
    fs::path backupName;  // vnt.bak, or the backup of another case beside VNT.EXE
    File& exe;            // opened first: the old bytes come from it alone
    FileStatus game;
    Offset size;
    std::optional<Entry> backup;  // the entry vnt.bak, not what a link there names
    Offset position;              // where the new bytes go
    std::span<const std::uint8_t> bytes;

    bool backupIsGame() const {
        return backup && backup->kind == Entry::Kind::file && backup->identity == game.identity;
    }
};

// Writes the executable with the new bytes into `to`, and flushes it.
void writeSpliced(Export& job, File& to) {
    const Offset after = job.position + static_cast<Offset>(job.bytes.size());
    copyBytes(job.exe, to, 0, job.position);
    to.writeAt(job.position, job.bytes);
    copyBytes(job.exe, to, after, job.size - after);
    to.truncate(job.size);
    to.sync();
}

// vnt.bak becomes a complete copy of the executable, flushed, as private as
// the game (made with no more permissions, then given what the game is as
// far as the user may). Where the folder takes a new file the copy is made
// as one and takes the name (a link there is replaced, never followed; the
// earlier backup is never opened), so vnt.bak is the earlier backup until the
// whole copy is; the folder is then flushed (not on Windows, which cannot).
// Where it does not, the existing backup is written over, but only if it is
// a plain file of its own that no running program holds: never through a
// link, never into a file with other names, never into the executable.
void copyBackup(Export& job) {
    if (std::optional<NewFile> fresh = job.gameFolder.newFile(job.backupName, &job.exe)) {
        shareIdentity(job.exe, fresh->file());
        copyBytes(job.exe, fresh->file(), 0, job.size);
        fresh->file().sync();
        job.gameFolder.putInPlace(*fresh, job.backupName);
        job.gameFolder.sync(fresh->file());
        return;
    }
    const fs::path backupPath = job.gameFolder.pathOf(job.backupName);
    if (!job.backup || job.backup->kind != Entry::Kind::file || job.backupIsGame())
        throw IoError::accessDenied(backupPath);
    std::optional<File> written = job.gameFolder.openEntry(job.backupName);
    if (!written || statusOf(*written).identity != job.backup->identity || statusOf(*written).links != 1 ||
        isOpenElsewhere(*written))
        throw IoError::accessDenied(backupPath);
    shareIdentity(job.exe, *written);
    copyBytes(job.exe, *written, 0, job.size);
    written->truncate(job.size);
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
// On Windows the old game is renamed `vnt.bak` as the new one takes its name,
// by ReplaceFileW, which flushes neither rename: the new game's bytes are on
// disk first, but after a power loss right after the export `vnt.exe` may
// still name the old game (never a partial one).
//
// Nothing, with nothing changed, where the new file cannot be made or take
// the game's identity.
std::optional<WayTaken> replaceGame(Export& job) {
    std::optional<NewFile> fresh = job.exeFolder.newFile(job.exeName, &job.exe);
    if (!fresh || !takeIdentity(job.exe, fresh->file())) return std::nullopt;
    writeSpliced(job, fresh->file());
    // Where the name had to be given again, the way reported is the one the
    // attempt had reached: only the last step can lose the name, and on POSIX
    // systems that of putInPlaceKeeping comes after the backup's link.
    WayTaken way = WayTaken::replacedBackupLinked;
    giveName(job.exeFolder, *fresh, job.exeName, job.exe, job.gameFolder.pathOf(job.backupName), [&] {
        if (job.backupIsGame()) return job.exeFolder.putInPlace(*fresh, job.exeName);
        if (const std::optional<WayTaken> kept =
                job.exeFolder.putInPlaceKeeping(*fresh, job.exeName, job.exe, job.gameFolder, job.backupName)) {
            way = *kept;
            return;
        }
        // The backup's name is flushed before the new game takes the game's,
        // so that once vnt.exe is new, vnt.bak is the game before it.
        copyBackup(job);
        way = WayTaken::replacedBackupCopied;
        job.exeFolder.putInPlace(*fresh, job.exeName);
    });
    // A FUSE driver keeps a replaced file that is still open under a hidden
    // name of its own until it is closed: closed before the flush, so that
    // the flush takes its removal with it. Exports that waited for the old
    // file's lock now find vnt.exe names the new one, whose lock is held.
    job.exe.close();
    job.exeFolder.sync(fresh->file());
    return way;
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
WayTaken writeGameInPlace(Export& job) {
    copyBackup(job);
    job.exe.writeAt(job.position, job.bytes);
    job.exe.sync();
    return WayTaken::writtenInPlace;
}

}  // namespace

Exported exportInto(File& exe, const fs::path& executable, const fs::path& backupBaseName, Offset position,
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
    Export job{gameFolder, exeFolder,     real.filename(), backupName,
               exe,        statusOf(exe), exe.size(),      gameFolder.entry(backupName),
               position,   bytes};
    // A link at vnt.bak is replaced; a folder, FIFO, device or socket is not.
    if (job.backup && job.backup->kind == Entry::Kind::other)
        throw IoError::accessDenied(gameFolder.pathOf(backupName));

    // Replaced where the game has no other name than vnt.exe (and vnt.bak).
    const bool replaceable = job.game.links == (job.backupIsGame() ? 2U : 1U);
    // Where each name may have a lock and cached bytes of its own, exports
    // through two names would neither take turns nor read what the other
    // wrote, and one would undo the other. Which names others export through
    // cannot be known, so there a game with further names is not exported.
    if (!replaceable && namesMayHaveOwnLocks(exe)) throw IoError::moreThanOneName(executable);
    if (replaceable) {
        if (const std::optional<WayTaken> way = replaceGame(job)) return {*way, backupName};
    }
    return {writeGameInPlace(job), backupName};
}

void inExportTurn(const fs::path& executable, const std::function<void()>& work) {
    // Where the export replaces the file: beside the real one, vnt.exe may
    // be a link to it.
    const fs::path real = resolveLinks(executable);
    Folder(real.parent_path()).inTurn(real.filename(), work);
}

// | replaced | a save over a file with one name, whose owner, group,
// attributes and mode a new file may take, and a new file | the new file is
// written and flushed beside the old one, then takes its name, and the folder
// is flushed (on POSIX systems; Windows flushes the rename itself,
// MOVEFILE_WRITE_THROUGH, where the name is new, and cannot flush it within
// ReplaceFileW, which keeps the old file's security descriptor) |
// | written in place | a save over a file with further names, or one whose
// identity a new file cannot take | the file is written over, cut to its new
// length and flushed |
//
// A symbolic link chosen as the target is followed: the file it points to is
// saved.
WayTaken saveFile(const fs::path& fileName, std::span<const std::uint8_t> bytes) {
    const fs::path target = resolveLinks(fileName);
    const fs::path name = target.filename();
    Folder folder(target.parent_path());
    folder.removeStaleTemporaries({name});
    std::optional<File> old = folder.openEntry(name);
    if (!old || statusOf(*old).links == 1) {
        std::optional<NewFile> fresh = folder.newFile(name, old ? &*old : nullptr);
        if (!fresh && !old) throw IoError::accessDenied(folder.pathOf(name));
        if (fresh && (!old || takeIdentity(*old, fresh->file()))) {
            fresh->file().writeAt(0, bytes);
            fresh->file().sync();
            if (old) {
                // A FUSE driver would keep the old file, still open, under a
                // hidden name of its own.
                old->close();
                giveName(folder, *fresh, name, *old, std::nullopt, [&] { folder.putInPlace(*fresh, name); });
            } else {
                folder.putInPlace(*fresh, name);
            }
            folder.sync(fresh->file());
            return WayTaken::replaced;
        }
    }
    old->writeAt(0, bytes);
    old->truncate(static_cast<Offset>(bytes.size()));
    old->sync();
    return WayTaken::writtenInPlace;
}

}  // namespace cardata::io
