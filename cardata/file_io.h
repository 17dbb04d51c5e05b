// The file layer under every car data operation: thin wrappers over the POSIX
// calls that test each result at once and turn the first failure into an
// IoError carrying the message the user sees, the file and the cause.
//
// Players' files are real files: links, other owners, extended attributes,
// FIFOs and devices. Nothing here opens a file in a way that can block, works
// on anything but a regular file, or writes through a symbolic link it was not
// asked to follow.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

namespace cardata::io {

class File {
public:
    // An existing regular file, opened for reading and writing even when it is
    // only read: a file the user may not write cannot be loaded either.
    // Anything else (a folder, a FIFO, a device) gives "File access denied".
    static File openExisting(const std::filesystem::path& path);
    // The same for reading only, for a viewer that must work on files the
    // user may not write.
    static File openReadOnly(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    ~File();

    // Up to buffer.size() bytes from the current position; fewer only at the
    // end of the file.
    std::size_t read(std::span<std::uint8_t> buffer);
    // The same from `position`, leaving the current position alone.
    std::size_t readAt(off_t position, std::span<std::uint8_t> buffer);
    void writeAt(off_t position, std::span<const std::uint8_t> bytes);
    void seek(off_t position);
    off_t size();
    struct stat status();
    void truncate(off_t size);
    void sync();
    // Blocks until no other process holds the lock on this file.
    void lock();
    // Whether this descriptor alone holds the file: no other descriptor or
    // mapping, in any process (a running program's), has it open. The system
    // then grants a write lease, which keeps anyone opening the file waiting
    // until it is released or this descriptor closed. False where that cannot
    // be proven: the file is in use, belongs to another user, or its file
    // system has no leases.
    bool leaseForWriting();
    void releaseLease();
    // Whether `path` (following links) still names this file.
    bool isNamedBy(const std::filesystem::path& path);
    void close();
    // The file's name as it was opened or made, named in its errors.
    const std::filesystem::path& path() const { return path_; }

private:
    friend class Folder;
    friend bool takeIdentity(File& from, File& to);
    friend void shareIdentity(File& from, File& to);
    friend void copyBytes(File& from, File& to, off_t position, off_t length);
    File(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
};

// A folder in which files are made and put in place by name. It can be
// opened without read permission (write and search suffice to replace a
// file); it then cannot be locked or flushed itself, and a file put in place
// is flushed with its whole file system instead.
class Folder {
public:
    explicit Folder(const std::filesystem::path& path);
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // Blocks until no other process holds the folder's lock; false when the
    // folder cannot be read, so cannot be locked.
    bool lock();
    // The entry `name` itself, not what a link at it points to; nothing when
    // there is no such entry.
    std::optional<struct stat> entryStatus(const std::filesystem::path& name);
    // The existing regular file `name`, never through a link; nothing when
    // there is no entry of that name.
    std::optional<File> openEntry(const std::filesystem::path& name);
    // A new regular file that has no name yet, so that a crash leaves nothing
    // behind, made with no more than `permissions`; its errors name it by
    // `name`, the name it is made for. Nothing when the folder takes no new
    // file (not writable, or a file system without unnamed files).
    std::optional<File> newUnnamedFile(const std::filesystem::path& name, mode_t permissions);
    // A new file named `name`, made where no unnamed file can be.
    File createEntry(const std::filesystem::path& name);
    // Gives `file` the name `name`, replacing whatever entry has it (a link
    // is replaced, not followed); sync() makes that durable. False, with
    // nothing changed, when `file` lies on another file system or the file
    // system has no hard links.
    bool putInPlace(File& file, const std::filesystem::path& name);
    // Whether new entries can be made in the folder.
    bool isWritable() const;
    // Swaps the files named `a` and `b` in one step; false, with nothing
    // changed, where the file system cannot.
    bool exchange(const std::filesystem::path& a, const std::filesystem::path& b);
    // Makes the folder's entries durable.
    void sync(File& fileInIt);
    bool isSameAs(const Folder& other) const;
    void removeEntry(const std::filesystem::path& name);
    // Whether `path`, or a symbolic link met while following it, is the entry
    // `name` of this folder: replacing that entry changes what `path` names.
    bool isOnPathOf(const std::filesystem::path& path, const std::filesystem::path& name) const;
    // Removes the temporary names that killed processes left between naming
    // and renaming a file; done by every export and save.
    void removeStaleTemporaries();
    // The entry `name` as errors name it: beside the folder's own name, or
    // alone in the current folder.
    std::filesystem::path pathOf(const std::filesystem::path& name) const;

private:
    std::filesystem::path path_;
    int fd_;
    bool readable_;
};

// Gives `to` the owner, group, extended attributes (ACLs included) and mode
// of `from`; false when the user may not, and `to` is then to be dropped.
bool takeIdentity(File& from, File& to);
// The same as far as the user may: a copy gets what it can of the owner,
// group and attributes, and a mode that grants no more than `from`'s.
void shareIdentity(File& from, File& to);

// Copies `length` bytes at `position` of `from` to the same position of `to`,
// inside the kernel where the file system can.
void copyBytes(File& from, File& to, off_t position, off_t length);

// The path with every symbolic link resolved, or the path itself when that
// cannot be done (it does not exist yet).
std::filesystem::path resolveLinks(const std::filesystem::path& path);

}  // namespace cardata::io
