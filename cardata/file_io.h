// The file layer under every car data operation, the one place that calls the
// system: each system's basic calls (file_layer.h, in file_io_posix.cpp and
// file_io_windows.cpp) and the ways of writing written once above them
// (ways_of_writing.cpp). Each tests every result at once and turns the first
// failure into an IoError carrying the message the user sees, the file and
// the cause.
//
// Players' files are real files: links, other owners, extended attributes,
// FIFOs and devices, programs holding them open. Nothing here opens a file in
// a way that can block, works on anything but a regular file, or writes
// through a symbolic link it was not asked to follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>

namespace cardata::io {

// Positions and lengths in a file: 64 bits on every system.
using Offset = std::int64_t;

class File {
public:
    // An existing regular file, opened for reading and writing even when it is
    // only read: a file the user may not write cannot be loaded either. It is
    // shared with other programs for reading and writing (and, on Windows,
    // for renaming, which an export of the file itself needs). Anything else
    // (a folder, a FIFO, a device) gives "File access denied"; on Windows a
    // folder gives "Is a folder, not a file" and a file marked read-only
    // "File is read-only".
    static File openExisting(const std::filesystem::path& path);
    // The same where the name may be in another case, as Windows finds it:
    // the exact name first, else as findIgnoringCase finds it; on a FUSE
    // drive, which may give each spelling a file of its own, always as
    // findIgnoringCase finds it.
    static File openExistingIgnoringCase(const std::filesystem::path& path);
    // The same for reading only, for a viewer that must work on files the
    // user may not write.
    static File openReadOnly(const std::filesystem::path& path);
    // The game, for exportInto(): as openExisting(); on Windows for reading
    // alone where a running game denies writing to its image, so that it
    // does not stop an export, which then replaces it.
    static File openForExport(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    ~File();

    // Up to buffer.size() bytes from the current position; fewer only at the
    // end of the file.
    std::size_t read(std::span<std::uint8_t> buffer);
    // The same from `position`.
    std::size_t readAt(Offset position, std::span<std::uint8_t> buffer);
    void writeAt(Offset position, std::span<const std::uint8_t> bytes);
    Offset size();
    void truncate(Offset size);
    void sync();
    // Blocks until no other process holds this file's export lock: one byte
    // far beyond its end (the same byte on every system, so that exporters
    // running under Wine and native ones exclude each other), so the game's
    // own bytes are never locked. The lock belongs to the file, whatever name
    // it was opened by, and to this open file alone: closing another
    // descriptor of it does not release it.
    void lockForExport();
    // Whether `path` (following links) still names this file.
    bool isNamedBy(const std::filesystem::path& path);
    // Closing a closed file does nothing.
    void close();
    // The file's name as it was opened or made, named in its errors.
    const std::filesystem::path& path() const { return path_; }

#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif

private:
    // Each implementation's own access to the handle.
    friend struct Native;
    File(Handle handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    Handle handle_;
    std::filesystem::path path_;
};

// The ways of writing a file (ways_of_writing.cpp), written once for every
// system on its file layer's basic calls (file_layer.h). Each reports the
// way it took.
enum class WayTaken {
    // A complete new file took the name. An export's backup is the old file
    // under a further name (POSIX systems, with hard links), renamed
    // (Windows), or a complete copy (where the drive has no hard links).
    replacedBackupLinked,
    replacedBackupRenamed,
    replacedBackupCopied,
    // The file itself was written, where a new one could not keep what it is
    // (it has further names, you may not give a new file its owner, group or
    // attributes, the folder takes no new file); an export's backup is then
    // a complete copy on disk before.
    writtenInPlace,
    // A save that made a new file, or replaced one with a complete new one.
    replaced,
};

// What an export did: the way it wrote, and the name of the backup it wrote
// beside the game as the folder spells it (VNT.BAK where that is there), so
// that messages name the file a player will find.
struct Exported {
    WayTaken way;
    std::filesystem::path backupName;
};

// Writes `bytes` at `position` of the game `exe`, opened by the name
// `executable` and holding its export lock: the new game is complete on disk
// before it takes the name, and the game before it becomes `backupName`
// beside `executable`. Where the game cannot be replaced (its identity cannot
// be kept, the folder takes no new file) the backup is a complete copy on
// disk before the bytes are written into the game itself. On failure both
// names are as they were and no temporary is left.
Exported exportInto(File& exe, const std::filesystem::path& executable, const std::filesystem::path& backupName,
                    Offset position, std::span<const std::uint8_t> bytes);

// Runs `work`, an export of the game `executable`, in the game's turn:
// exports through every path to the game's folder take turns, also through a
// mount of it that forwards no locks (Folder::inTurn).
void inExportTurn(const std::filesystem::path& executable, const std::function<void()>& work);

// Makes `fileName` hold exactly `bytes`: a new file complete on disk before
// it takes the name where that keeps everything the old file is, else the
// old file written over. A symbolic link named is followed.
WayTaken saveFile(const std::filesystem::path& fileName, std::span<const std::uint8_t> bytes);

// Whether `path` carries the system's read-only mark: Windows's read-only
// attribute (attrib +r), with which a player asks that a file be kept as it
// is. POSIX systems have no such mark (their permissions say who may write,
// and a dry run works on a file the user may only read): false there, and
// for a file that does not exist.
bool markedReadOnly(const std::filesystem::path& path);

// The path as Windows finds it, and as its folder stores it: the exact name,
// else the one entry of its folder that matches the name ignoring ASCII case;
// `path` itself when there is none, or the folder cannot be listed. Two
// matching entries are an error naming both.
std::filesystem::path findIgnoringCase(const std::filesystem::path& path);

}  // namespace cardata::io
