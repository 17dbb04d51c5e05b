// The basic calls that each system's file layer offers (file_io_posix.cpp,
// file_io_windows.cpp), on which the ways of writing (ways_of_writing.cpp)
// are written once for both: folders worked on by name, new files made beside
// the ones they replace, giving a file a name, flushing a folder, and a
// file's identity and what makes it what it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardata/file_io.h"

namespace cardata::io {

// The file itself, whatever its names: its volume and its number there.
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
    FileIdentity identity;
    std::uint64_t links;                             // how many names the file has
    std::chrono::system_clock::time_point modified;  // its bytes' last write
};

// Each system's access to a file's handle.
struct Native {
    static File::Handle handle(const File& file) { return file.handle_; }
    static File adopt(File::Handle handle, std::filesystem::path path) { return File(handle, std::move(path)); }
};

FileStatus statusOf(File& file);

// An entry of a folder, not what a link at it points to.
struct Entry {
    enum class Kind { file, symbolicLink, other };
    Kind kind;
    FileIdentity identity;
};

// Whether another open file or mapping, in any process (a running program's),
// holds this file. True where that cannot be proven: the file belongs to
// another user, its file system cannot tell, or the system has no way to ask
// (Windows).
bool isOpenElsewhere(File& file);

// Whether the file's drive may keep a lock and cached bytes for each of the
// file's names rather than for the file: a FUSE driver may give the kernel a
// file of its own for each name it looks up (ntfs-3g does for hard links),
// and which ones do cannot be asked. False on Windows, whose drives keep one
// file whatever the name.
bool namesMayHaveOwnLocks(File& file);

class NewFile;

// A folder in which files are made and put in place by name. On POSIX
// systems it can be opened without read permission (write and search
// suffice to replace a file); it then cannot be listed or flushed itself,
// and a file put in place is flushed with its whole file system instead.
class Folder {
public:
    explicit Folder(const std::filesystem::path& path);
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // The entry `name`; nothing when there is no such entry.
    std::optional<Entry> entry(const std::filesystem::path& name);
    // The existing regular file `name`, never through a link; nothing when
    // there is no entry of that name.
    std::optional<File> openEntry(const std::filesystem::path& name);
    // Whether the drive itself still holds a file at `name`, after a failure
    // to replace it: on POSIX systems whether one opens there (a FUSE driver
    // may have removed a name the system still finds in its cache).
    bool holdsFile(const std::filesystem::path& name);
    // The entry as Windows finds `name`: the exact name, else the one entry
    // that matches it ignoring ASCII case; `name` itself when there is none
    // (or the folder cannot be listed). Two matching entries are an error
    // naming both.
    std::filesystem::path findIgnoringCase(const std::filesystem::path& name);
    // A new file to become `name`, made with no more permissions than `like`
    // has where one is given: unnamed where the file system has unnamed
    // files, else under a temporary name of its own (temporaries.h), which
    // its writer locks. Nothing when the folder takes no new file.
    std::optional<NewFile> newFile(const std::filesystem::path& name, File* like);
    // Gives the complete `file` the name `name`, replacing whatever entry has
    // it (a link is replaced, not followed); sync() makes that durable where
    // the system can. On Windows the file replaced gives the new one its
    // security descriptor (ReplaceFileW).
    void putInPlace(NewFile& file, const std::filesystem::path& name);
    // The same, the file that had `name`, `old`, keeping its bytes under
    // `backupName` in `backupFolder`: POSIX systems give it that further name
    // and flush it before the new file takes `name`; Windows renames it there
    // within the one call that can replace a running program's image
    // (ReplaceFileW). Reports which of the two it did; nothing, with nothing
    // changed, where `old` can have no further name (no hard links, another
    // file system), so that the caller copies it.
    std::optional<WayTaken> putInPlaceKeeping(NewFile& file, const std::filesystem::path& name, File& old,
                                              Folder& backupFolder, const std::filesystem::path& backupName);
    // Makes the folder's entries durable, where the system lets a program:
    // Windows flushes no folder on a user's request.
    void sync(File& fileInIt);
    bool isSameAs(const Folder& other) const;
    // Whether `path`, or a symbolic link met while following it, is the entry
    // `name` of this folder: replacing that entry changes what `path` names.
    bool isOnPathOf(const std::filesystem::path& path, const std::filesystem::path& name) const;
    // Removes the temporaries that killed writers left: those no live writer
    // holds (each writer locks its own) and none has written for a while, and
    // those that are further names of `held`, a file whose export lock this
    // process holds; and whatever else stands at a temporary's name, which no
    // writer made (temporaries.cpp). A folder that cannot be listed is
    // searched for the temporaries of `names` only.
    void removeStaleTemporaries(std::initializer_list<std::filesystem::path> names, File* held = nullptr);
    // Runs `work`, an export of the file `name`, in that file's turn
    // (temporaries.cpp): its writer holds a mark beside the file, which
    // exports through every path to the folder see, even through a mount of
    // it that forwards no locks (bindfs). Waits while another export holds
    // the mark; one this process cannot see the lock of (through another
    // mount) is waited for a few seconds only, and then refused. Where the
    // folder takes no new file, the file's own lock alone makes exports
    // take turns.
    void inTurn(const std::filesystem::path& name, const std::function<void()>& work);
    // The entry `name` as errors name it: beside the folder's own name, or
    // alone in the current folder.
    std::filesystem::path pathOf(const std::filesystem::path& name) const;

private:
    enum class Turn { free, live, elsewhere };
    // Whether the export that holds the mark `mark` may still be at it:
    // `live` where its lock is seen; `free` where the mark is gone, or was
    // removed as dead (made through this very mount, so its lock would be
    // seen, or untouched for minutes); `elsewhere` otherwise.
    Turn judgeTurn(const std::string& mark, std::string_view ours);
    // The folder's identity as this process reaches it: on POSIX systems
    // that of the mount it is reached through.
    FileIdentity identity() const;
    // The mark of the turn of the file `target` (turnName): a new regular
    // file holding `content`, its export lock held, given its name only
    // where no entry has it. It has its content before its name where the
    // file system has unnamed files. Nothing where an entry has the name
    // (`nameTaken`) or the folder takes no new file. Errors name `target`.
    std::optional<File> makeTurnMark(const std::filesystem::path& target, std::span<const std::uint8_t> content,
                                     bool& nameTaken);
    // The mark `mark`, made under its name before it was written
    // (temporaries.cpp): locked, written with `content` and still named; else
    // nothing, one judging it having removed it meanwhile. A mark that cannot
    // be written (a full drive) is removed.
    std::optional<File> fillTurnMark(const std::string& mark, File made, std::span<const std::uint8_t> content);
    friend class NewFile;
    // The rule of which temporaries are stale, once for every system
    // (temporaries.cpp), on the three calls below it.
    bool removeIfStale(const std::string& name, File* held);
    // The temporaries' names in this folder: every name that looks like one
    // where the folder can be listed, else those of `names`.
    std::vector<std::string> temporariesIn(std::initializer_list<std::filesystem::path> names);
    // The regular file `name`, for reading, never through a link; nothing
    // where there is none.
    std::optional<File> openTemporary(const std::string& name);
    // Removes the entry `name` if it still names `file`, not one a writer
    // made under that name since.
    bool removeIfStillNamed(const std::string& name, File& file);
    // Removes the entry `name`, no regular file, if it is still `found`: a
    // link itself (never what it leads to), a FIFO, socket or device, an
    // empty folder. False where it cannot be removed so, and on Windows for a
    // link, whose removal under Wine removes what it leads to.
    bool removeIfStillThere(const std::string& name, const Entry& found);
    bool linkInPlace(File& file, const std::filesystem::path& name);
    std::filesystem::path path_;
    File::Handle handle_;
    bool readable_;
};

// A file being made in a folder. Its temporary name, where it has one, is
// removed unless the file was put in place.
class NewFile {
public:
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile();
    File& file() { return file_; }
    // Keeps the file under its temporary name, for the player to find: that
    // name's path; nothing for an unnamed file, which is gone once closed.
    std::optional<std::filesystem::path> keep() {
        if (temporary_.empty()) return std::nullopt;
        std::filesystem::path kept = folder_.pathOf(temporary_);
        temporary_.clear();
        return kept;
    }

private:
    friend class Folder;
    NewFile(Folder& folder, File file, std::string temporary)
        : folder_(folder), file_(std::move(file)), temporary_(std::move(temporary)) {}
    Folder& folder_;
    File file_;
    std::string temporary_;  // empty for an unnamed file, and once in place
};

// Whether another open file holds `file`'s export lock: a live writer's. Asking
// may take a share of the lock, which closing `file` gives back.
bool heldByAWriter(File& file);

// Gives `to` what makes `from` what it is, where the system does not give it
// as the new file takes the name: POSIX systems the owner, group, extended
// attributes (ACLs included) and mode; Windows the attributes (hidden,
// system, archive), its security descriptor coming with ReplaceFileW. False
// when the user may not, and `to` is then to be dropped.
bool takeIdentity(File& from, File& to);
// The same as far as the user may: a copy gets what it can, and permissions
// that grant no more than `from`'s.
void shareIdentity(File& from, File& to);

// Copies `length` bytes at `position` of `from` to the same position of `to`,
// inside the kernel where the file system can.
void copyBytes(File& from, File& to, Offset position, Offset length);

// The path with every symbolic link resolved, or the path itself when that
// cannot be done (it does not exist yet).
std::filesystem::path resolveLinks(const std::filesystem::path& path);

}  // namespace cardata::io
