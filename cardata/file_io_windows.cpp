// The file layer on Windows. Files are opened shared for reading, writing and
// deletion, so that the game can be replaced while this program, or another
// that shares as much, holds it; a program that holds it without sharing
// deletion makes the replacement fail, and is named in the error.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cardata/file_io.h"
#include "cardata/io_error.h"
#include "cardata/temporaries.h"

namespace cardata::io {

namespace fs = std::filesystem;

struct Native {
    static HANDLE handle(const File& file) { return file.handle_; }
    static File adopt(HANDLE handle, fs::path path) { return File(handle, std::move(path)); }
};

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The failure a Windows error code stands for.
IoError failure(DWORD error, const fs::path& path) {
    const int code = static_cast<int>(error);
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return IoError::notFound(path, code);
    // A folder on the way is missing or a file, or the name is not one Windows takes.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return IoError::invalidName(path, code);
    case ERROR_TOO_MANY_OPEN_FILES:
        return IoError::tooManyOpenFiles(path, code);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return IoError::accessDenied(path, code);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return IoError::inUse(path, code);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
        return IoError::diskFull(path, code);
    default:
        return IoError::other(path, code);
    }
}

IoError lastFailure(const fs::path& path) { return failure(GetLastError(), path); }

OVERLAPPED at(Offset position) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(position);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    return where;
}

// Wine turns this lock into a POSIX record lock, which conflicts with the
// open-file-description lock a native exporter takes.
bool lockByte(HANDLE handle, DWORD flags) {
    OVERLAPPED where = at(exportLockByte);
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &where) != 0;
}

// One read or write moves at most this much, which a DWORD always counts.
constexpr std::size_t largestTransfer = std::size_t{1} << 30;

File openRegular(const fs::path& path, DWORD access) {
    const HANDLE handle =
        CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A folder, and a file marked read-only where it is to be written, are
    // refused with ERROR_ACCESS_DENIED; each is told as what it is.
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw IoError::folder(path, static_cast<int>(error));
            if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (access & GENERIC_WRITE) != 0)
                throw IoError::readOnly(path);
        }
        throw failure(error, path);
    }
    File file = Native::adopt(handle, path);
    // Devices (NUL, CON, COM1), pipes and consoles are no files of ours.
    if (GetFileType(handle) != FILE_TYPE_DISK) throw IoError::accessDenied(path);
    return file;
}

struct Identity {
    DWORD volume;
    DWORD high;
    DWORD low;
    bool operator==(const Identity&) const = default;
};

bool identityOf(HANDLE handle, Identity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

// A new file beside `target`, under a temporary name that its writer locks
// while it lives; removed unless it was put in place.
class Temporary {
public:
    explicit Temporary(const fs::path& target) {
        for (int number = 0; number < temporariesPerName; ++number) {
            const fs::path path = fs::path(target).replace_filename(temporaryName(target.filename(), number));
            HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, shareAll, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
                if (removeIfStale(path)) --number;
                continue;
            }
            if (handle == INVALID_HANDLE_VALUE) throw lastFailure(target);
            // Another writer judged it a leftover before it was locked, and
            // removes it: the next name is taken.
            if (!lockByte(handle, LOCKFILE_FAIL_IMMEDIATELY)) {
                CloseHandle(handle);
                continue;
            }
            file_.emplace(Native::adopt(handle, target));
            path_ = path;
            return;
        }
        // As many live writers of this name as there are temporary names.
        throw IoError::inUse(target, ERROR_SHARING_VIOLATION);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        file_.reset();
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    File& file() { return *file_; }
    const fs::path& path() const { return path_; }
    // Complete: Windows moves a file by name only once no one writes it.
    void close() { file_->close(); }
    // It has taken the target's name.
    void placed() { path_.clear(); }

private:
    // Left by a writer that is gone: no one holds its lock.
    static bool removeIfStale(const fs::path& path) {
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, shareAll, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        FILE_DISPOSITION_INFO remove{TRUE};
        const bool stale = lockByte(handle, LOCKFILE_FAIL_IMMEDIATELY) &&
                           SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove) != 0;
        CloseHandle(handle);
        return stale;
    }

    std::optional<File> file_;
    fs::path path_;
};

void copyBytes(File& from, File& to, Offset position, Offset length) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<Offset>(length, 1 << 20)));
    for (Offset done = 0; done < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<Offset>(length - done, Offset(block.size())));
        const std::size_t got = from.readAt(position + done, {block.data(), want});
        if (got == 0) throw IoError::beyondEnd(from.path());
        to.writeAt(position + done, {block.data(), got});
        done += static_cast<Offset>(got);
    }
}

// Gives `replacement`, complete and flushed, the name `target`; the file that
// had it becomes `backup`. Nothing is changed on failure.
void replaceByName(Temporary& replacement, const fs::path& target, const fs::path& backup) {
    if (ReplaceFileW(target.c_str(), replacement.path().c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
        replacement.placed();
        return;
    }
    const DWORD error = GetLastError();
    switch (error) {
    // The old file could not be moved away: a program holds it without
    // sharing deletion. Both names are as they were.
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        throw IoError::inUse(target, static_cast<int>(error));
    // The new file could not take the name; the old one still has it.
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        throw IoError::accessDenied(target, static_cast<int>(error));
    // The old file is under the backup's name and the target's is free: it
    // is given back.
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        throw IoError::accessDenied(target, static_cast<int>(error));
    default:
        throw failure(error, target);
    }
}

}  // namespace

File File::openExisting(const fs::path& path) { return openRegular(path, GENERIC_READ | GENERIC_WRITE); }

// Windows itself finds a name in any case.
File File::openExistingIgnoringCase(const fs::path& path) { return openExisting(path); }

File File::openReadOnly(const fs::path& path) { return openRegular(path, GENERIC_READ); }

File File::openForExport(const fs::path& path) { return openRegular(path, GENERIC_READ); }

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = INVALID_HANDLE_VALUE;
}

File::~File() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

std::size_t File::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(buffer.size() - done, largestTransfer));
        if (!ReadFile(handle_, buffer.data() + done, want, &got, nullptr)) throw lastFailure(path_);
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::size_t File::readAt(Offset position, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(buffer.size() - done, largestTransfer));
        OVERLAPPED where = at(position + static_cast<Offset>(done));
        if (!ReadFile(handle_, buffer.data() + done, want, &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            throw lastFailure(path_);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

void File::writeAt(Offset position, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, largestTransfer));
        OVERLAPPED where = at(position + static_cast<Offset>(done));
        if (!WriteFile(handle_, bytes.data() + done, want, &put, &where)) throw lastFailure(path_);
        if (put == 0) throw IoError::diskFull(path_);
        done += put;
    }
}

Offset File::size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) throw lastFailure(path_);
    return size.QuadPart;
}

void File::truncate(Offset size) {
    if (this->size() == size) return;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) throw lastFailure(path_);
}

void File::sync() {
    if (!FlushFileBuffers(handle_)) throw lastFailure(path_);
}

void File::lockForExport() {
    if (!lockByte(handle_, 0)) throw lastFailure(path_);
}

bool File::isNamedBy(const fs::path& path) {
    const HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    Identity mine{};
    Identity theirs{};
    const bool same = identityOf(handle_, mine) && identityOf(named, theirs) && mine == theirs;
    CloseHandle(named);
    return same;
}

void File::close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) throw lastFailure(path_);
}

// | replaced | every export on Windows | the new `vnt.exe` is written under a
// temporary name beside the old one and flushed; then Windows's own
// replacement gives it the name `vnt.exe` and the old game the name
// `vnt.bak`, keeping the game's attributes and permissions. A program that
// holds `vnt.exe` without sharing deletion stops the export before anything
// changes; a running game shares it, keeps its old bytes and finds the new
// ones when it starts next. |
void exportInto(File& exe, const fs::path& executable, const fs::path& backupName, Offset position,
                std::span<const std::uint8_t> bytes) {
    const Offset size = exe.size();
    const Offset after = position + static_cast<Offset>(bytes.size());
    Temporary fresh(executable);
    copyBytes(exe, fresh.file(), 0, position);
    fresh.file().writeAt(position, bytes);
    copyBytes(exe, fresh.file(), after, size - after);
    fresh.file().sync();
    fresh.close();
    const fs::path backup = fs::path(executable).replace_filename(backupName);
    replaceByName(fresh, executable, backup);
}

void saveFile(const fs::path& fileName, std::span<const std::uint8_t> bytes) {
    Temporary fresh(fileName);
    fresh.file().writeAt(0, bytes);
    fresh.file().sync();
    fresh.close();
    if (!MoveFileExW(fresh.path().c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw lastFailure(fileName);
    fresh.placed();
}

bool markedReadOnly(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Windows finds names ignoring case itself.
fs::path findIgnoringCase(const fs::path& path) { return path; }

}  // namespace cardata::io
