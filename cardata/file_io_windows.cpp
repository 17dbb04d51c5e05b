// The file layer on Windows: the basic calls of file_layer.h. Files are opened shared for reading, writing and
// deletion, so that the game can be replaced while this program, or another
// that shares as much, holds it; a program that holds it without sharing
// deletion makes the replacement fail, and is named in the error.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cardata/file_layer.h"
#include "cardata/io_error.h"
#include "cardata/temporaries.h"

namespace cardata::io {

namespace fs = std::filesystem;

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

// `failure`, of a write, or "Disk full" where the drive has no room left:
// under Wine a FUSE driver's own error for a full drive comes as another
// (fusefat's EPERM as ERROR_ACCESS_DENIED).
IoError orDiskFull(const IoError& failure) {
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExW(fs::absolute(failure.path()).parent_path().c_str(), &available, nullptr, nullptr) != 0 &&
        available.QuadPart == 0)
        return IoError::diskFull(failure.path(), failure.errorNumber());
    return failure;
}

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

// Opens `path` as CreateFileW does, telling a folder, and a file marked
// read-only where it is to be written, as what they are: Windows refuses
// both with ERROR_ACCESS_DENIED. Nothing where there is no such file.
std::optional<File> openIfThere(const fs::path& path, DWORD access, DWORD flags) {
    const HANDLE handle = CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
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

File openRegular(const fs::path& path, DWORD access) {
    std::optional<File> file = openIfThere(path, access, FILE_ATTRIBUTE_NORMAL);
    if (!file) throw IoError::notFound(path, ERROR_FILE_NOT_FOUND);
    return std::move(*file);
}

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE handle, const fs::path& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) throw lastFailure(path);
    return information;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// The name the system reaches `path` by, every link followed; nothing where
// `path` names nothing.
std::optional<fs::path> finalPath(const fs::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    }
    CloseHandle(handle);
    if (length == 0 || length >= name.size()) return std::nullopt;
    name.resize(length);
    // The system's long-path prefix, which no user types.
    if (name.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + name.substr(8);
    if (name.starts_with(LR"(\\?\)")) return name.substr(4);
    return name;
}

bool sameNameIgnoringCase(const fs::path& a, const fs::path& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The attributes a player gives a file that a new one in its place keeps:
// read-only is refused before anything is written.
constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool copyAttributes(File& from, File& to) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(Native::handle(from), FileBasicInfo, &basic, sizeof basic))
        throw lastFailure(from.path());
    FILE_BASIC_INFO kept{};  // times of zero are left as they are
    kept.FileAttributes = basic.FileAttributes & keptAttributes;
    if (kept.FileAttributes == 0) kept.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(Native::handle(to), FileBasicInfo, &kept, sizeof kept) != 0;
}

// ReplaceFileW's failures, where `backup` is the name it gives the file
// replaced, if any.
IoError replaceFailure(DWORD error, const fs::path& target, const fs::path& backup) {
    switch (error) {
    // The old file could not be moved away: a program holds it without
    // sharing deletion. Both names are as they were.
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return IoError::inUse(target, static_cast<int>(error));
    // The new file could not take the name; the old one still has it.
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        return IoError::accessDenied(target, static_cast<int>(error));
    // The old file is under the backup's name and the target's is free: it
    // is given back.
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        return IoError::accessDenied(target, static_cast<int>(error));
    default:
        return failure(error, target);
    }
}

}  // namespace

File File::openExisting(const fs::path& path) { return openRegular(path, GENERIC_READ | GENERIC_WRITE); }

// Windows itself finds a name in any case.
File File::openExistingIgnoringCase(const fs::path& path) { return openExisting(path); }

File File::openReadOnly(const fs::path& path) { return openRegular(path, GENERIC_READ); }

File File::openForExport(const fs::path& path) {
    try {
        return openRegular(path, GENERIC_READ | GENERIC_WRITE);
    } catch (const IoError& error) {
        // A running game denies writing to its image: it is replaced.
        if (error.kind() != IoFailure::inUse) throw;
        return openRegular(path, GENERIC_READ);
    }
}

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
        if (!WriteFile(handle_, bytes.data() + done, want, &put, &where)) throw orDiskFull(lastFailure(path_));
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
    BY_HANDLE_FILE_INFORMATION theirs{};
    const bool same = GetFileInformationByHandle(named, &theirs) && identityOf(theirs) == statusOf(*this).identity;
    CloseHandle(named);
    return same;
}

void File::close() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) throw lastFailure(path_);
}

FileStatus statusOf(File& file) {
    const BY_HANDLE_FILE_INFORMATION information = informationOf(Native::handle(file), file.path());
    ULARGE_INTEGER written{};
    written.LowPart = information.ftLastWriteTime.dwLowDateTime;
    written.HighPart = information.ftLastWriteTime.dwHighDateTime;
    // A file time counts 100 ns steps from 1601, 11644473600 s before 1970.
    const std::chrono::duration<std::int64_t, std::ratio<1, 10000000>> since1601(written.QuadPart);
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since1601 - std::chrono::seconds(11644473600)));
    return {identityOf(information), information.nNumberOfLinks, modified};
}

// Windows tells no one which other programs hold a file.
bool isOpenElsewhere(File&) { return true; }

bool namesMayHaveOwnLocks(File&) { return false; }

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

bool takeIdentity(File& from, File& to) { return copyAttributes(from, to); }

void shareIdentity(File& from, File& to) { copyAttributes(from, to); }

fs::path resolveLinks(const fs::path& path) {
    const std::optional<fs::path> reached = finalPath(path);
    // Named as given where no link is on the way, as every message names it.
    if (!reached || sameNameIgnoringCase(*reached, fs::absolute(path))) return path;
    return *reached;
}

Folder::Folder(const fs::path& path) : path_(path.empty() ? "." : path), readable_(true) {
    handle_ = CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A missing folder is a name that cannot be, as a missing folder on the
    // way is (ERROR_PATH_NOT_FOUND).
    if (handle_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        throw IoError::invalidName(path_, ERROR_FILE_NOT_FOUND);
    if (handle_ == INVALID_HANDLE_VALUE) throw lastFailure(path_);
}

Folder::~Folder() { CloseHandle(handle_); }

fs::path Folder::pathOf(const fs::path& name) const { return path_ == "." ? name : path_ / name; }

std::optional<Entry> Folder::entry(const fs::path& name) {
    const HANDLE handle = CreateFileW(pathOf(name).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (handle == INVALID_HANDLE_VALUE) throw lastFailure(pathOf(name));
    const File closedAtTheEnd = Native::adopt(handle, pathOf(name));
    const BY_HANDLE_FILE_INFORMATION information = informationOf(handle, pathOf(name));
    // Wine shows its host's symbolic links as what they point to: the name
    // they reach is not their own.
    const std::optional<fs::path> reached = finalPath(pathOf(name)), folder = finalPath(path_);
    const bool hostLink = reached && folder && !sameNameIgnoringCase(*reached, *folder / name);
    const Entry::Kind kind =
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || hostLink ? Entry::Kind::symbolicLink
        : (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(handle) != FILE_TYPE_DISK
            ? Entry::Kind::other
            : Entry::Kind::file;
    return Entry{kind, identityOf(information)};
}

std::optional<File> Folder::openEntry(const fs::path& name) {
    return openIfThere(pathOf(name), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool Folder::holdsFile(const fs::path& name) { return entry(name).has_value(); }

// Windows itself finds names ignoring case; the entry's own spelling is the
// one a player sees, and the one a message names.
fs::path Folder::findIgnoringCase(const fs::path& name) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pathOf(name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return name;
    FindClose(search);
    return found.cFileName;
}

std::optional<NewFile> Folder::newFile(const fs::path& name, File*) {
    for (int number = 0; number < temporariesPerName; ++number) {
        const std::string temporary = temporaryName(name, number);
        const HANDLE handle = CreateFileW(pathOf(temporary).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, shareAll,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
            if (removeIfStale(temporary, nullptr)) --number;
            continue;
        }
        // The folder takes no new file.
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) return std::nullopt;
        if (handle == INVALID_HANDLE_VALUE) throw lastFailure(pathOf(name));
        // Another writer judges it a leftover (asking holds the lock a
        // moment) before it was locked: it is removed as it is closed, and
        // the next name is taken.
        if (!lockByte(handle, LOCKFILE_FAIL_IMMEDIATELY)) {
            FILE_DISPOSITION_INFO remove{TRUE};
            SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
            CloseHandle(handle);
            continue;
        }
        return NewFile(*this, Native::adopt(handle, pathOf(name)), temporary);
    }
    // As many live writers of this name as there are temporary names.
    throw IoError::inUse(pathOf(name), ERROR_SHARING_VIOLATION);
}

// Opened with DELETE access, so that removeIfStillNamed() removes it.
std::optional<File> Folder::makeTurnMark(const fs::path& target, std::span<const std::uint8_t> content,
                                         bool& nameTaken) {
    const std::string name = turnName(target);
    const HANDLE handle = CreateFileW(pathOf(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, shareAll, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // A folder at the name is refused as a folder that takes no new file is.
    nameTaken = error == ERROR_FILE_EXISTS ||
                (error == ERROR_ACCESS_DENIED && GetFileAttributesW(pathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES);
    if (nameTaken || error == ERROR_ACCESS_DENIED) return std::nullopt;
    if (handle == INVALID_HANDLE_VALUE) throw orDiskFull(failure(error, pathOf(target)));
    nameTaken = true;
    return fillTurnMark(name, Native::adopt(handle, pathOf(target)), content);
}

void Folder::putInPlace(NewFile& made, const fs::path& name) {
    // Windows moves a file by name only once no one writes it. ReplaceFileW
    // takes full names only under Wine (ERROR_DIRECTORY otherwise).
    made.file_.close();
    const fs::path from = fs::absolute(pathOf(made.temporary_)), to = fs::absolute(pathOf(name));
    // The file replaced gives the new one its security descriptor.
    const bool replaced = GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (replaced && !ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        throw replaceFailure(GetLastError(), pathOf(name), {});
    if (!replaced && !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) throw lastFailure(pathOf(name));
    made.temporary_.clear();
}

std::optional<WayTaken> Folder::putInPlaceKeeping(NewFile& made, const fs::path& name, File&, Folder& backupFolder,
                                                  const fs::path& backupName) {
    made.file_.close();
    const fs::path from = fs::absolute(pathOf(made.temporary_)), to = fs::absolute(pathOf(name));
    const fs::path backup = fs::absolute(backupFolder.pathOf(backupName));
    if (!ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        throw replaceFailure(GetLastError(), pathOf(name), backup);
    made.temporary_.clear();
    return WayTaken::replacedBackupRenamed;
}

// A program cannot flush a folder's entries on Windows: only a volume, which
// takes an administrator.
void Folder::sync(File&) {}

FileIdentity Folder::identity() const { return identityOf(informationOf(handle_, path_)); }

bool Folder::isSameAs(const Folder& other) const { return identity() == other.identity(); }

// Where Wine shows no link on the way, the file `path` reaches is that entry
// itself.
bool Folder::isOnPathOf(const fs::path& path, const fs::path& name) const {
    const std::optional<fs::path> reached = finalPath(path), folder = finalPath(path_);
    return reached && folder && sameNameIgnoringCase(*reached, *folder / name);
}

// A Windows folder can always be listed by one who may write in it.
std::vector<std::string> Folder::temporariesIn(std::initializer_list<fs::path>) {
    std::vector<std::string> found;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(pathOf(L".vantorra-*.tmp").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        const std::string name = utf8Text(entry.cFileName);
        if (isTemporaryName(name)) found.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// Opened with DELETE access, so that removeIfStillNamed() removes this very
// file. A folder under that name is not opened.
std::optional<File> Folder::openTemporary(const std::string& name) {
    const HANDLE handle = CreateFileW(pathOf(name).c_str(), GENERIC_READ | DELETE, shareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    File file = Native::adopt(handle, pathOf(name));
    if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
    return file;
}

// Removed as it is closed: the handle names the file judged, whatever took
// the name since.
bool Folder::removeIfStillNamed(const std::string&, File& file) {
    FILE_DISPOSITION_INFO remove{TRUE};
    return SetFileInformationByHandle(Native::handle(file), FileDispositionInfo, &remove, sizeof remove) != 0;
}

// A folder, if it is empty. A link is left: under Wine, removing a link of
// its host removes what it leads to.
bool Folder::removeIfStillThere(const std::string& name, const Entry& found) {
    const std::optional<Entry> now = entry(name);
    if (!now || now->kind != Entry::Kind::other || now->identity != found.identity) return false;
    return RemoveDirectoryW(pathOf(name).c_str()) != 0;
}

bool heldByAWriter(File& file) { return !lockByte(Native::handle(file), LOCKFILE_FAIL_IMMEDIATELY); }

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(other.folder_), file_(std::move(other.file_)), temporary_(std::move(other.temporary_)) {
    other.temporary_.clear();
}

NewFile::~NewFile() {
    if (temporary_.empty()) return;
    // Removed as it is closed where it is still open, else by name.
    FILE_DISPOSITION_INFO remove{TRUE};
    const HANDLE handle = Native::handle(file_);
    if (handle == INVALID_HANDLE_VALUE ||
        !SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove))
        DeleteFileW(folder_.pathOf(temporary_).c_str());
}

bool markedReadOnly(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Windows finds names ignoring case itself.
fs::path findIgnoringCase(const fs::path& path) { return path; }

}  // namespace cardata::io
