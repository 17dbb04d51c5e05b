#include "cardata/file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardata/io_error.h"
#include "cardata/temporaries.h"

namespace cardata::io {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.empty() ? "." : path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Calls `call` again for as long as a signal interrupts it; errno is then
// the one of its last attempt.
template <typename Call>
auto retryOnSignal(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

// A missing file is "File not found" only when the folder it should be in exists.
IoError openingFailure(int error, const fs::path& path) {
    if (error == ENOENT && !isFolder(path.parent_path())) return IoError::invalidName(path, error);
    return IoError::fromErrno(error, path);
}

// Whether the drive of `fd` has no block left for the user.
bool isFull(int fd) {
    struct statvfs drive {};
    return ::fstatvfs(fd, &drive) == 0 && drive.f_bavail == 0;
}

// `failure`, of a call that needs room on the drive of `fd` (a write, a
// copy, a new file or name), or "Disk full" where the drive has no room left:
// FUSE drivers report a full drive as they like. fusefat refuses each write
// with EPERM; ntfs-3g cannot remove the temporary of a failed export (ENOSPC)
// and then makes no other one (EEXIST, for names that are free).
IoError orDiskFull(const IoError& failure, int fd) {
    if (isFull(fd)) return IoError::diskFull(failure.path(), failure.errorNumber());
    return failure;
}

// O_NONBLOCK: opening a FIFO or a device must not wait for a partner, and
// O_NOCTTY: a terminal must not become ours. Regular files ignore both.
constexpr int neverBlocks = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// The system breaks a lease its holder does not release within 45 seconds.
constexpr int leaseBreakWaits = 4600;

int lockExportByte(int fd, short type, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = exportLockByte;
    lock.l_len = 1;
    return retryOnSignal([&] { return ::fcntl(fd, command, &lock); });
}

// Whether this open file alone, in this process, holds its export lock:
// false while anyone else does.
bool tryExportLock(int fd) { return lockExportByte(fd, F_WRLCK, F_OFD_SETLK) == 0; }

int openAt(int folder, const fs::path& path, int flags) {
    int fd = retryOnSignal([&] { return ::openat(folder, path.c_str(), flags | neverBlocks, 0666); });
    // A file under another program's lease: asking broke it, and the holder
    // lets go within moments. The file is asked for again, never with a
    // blocking open, which a FIFO put in its place meanwhile would hold.
    for (int wait = 0; fd < 0 && errno == EWOULDBLOCK && wait < leaseBreakWaits; ++wait) {
        ::usleep(10000);
        fd = retryOnSignal([&] { return ::openat(folder, path.c_str(), flags | neverBlocks, 0666); });
    }
    return fd;
}

struct stat statusOf(int fd, const fs::path& path) {
    struct stat status {};
    if (::fstat(fd, &status) < 0) throw IoError::fromErrno(errno, path);
    return status;
}

// Folders, FIFOs, devices and sockets are no files of ours.
void requireRegular(int fd, const fs::path& path) {
    const mode_t type = statusOf(fd, path).st_mode & S_IFMT;
    if (type != S_IFREG) throw IoError::accessDenied(path);
}

int openRegular(const fs::path& path, int flags) {
    const int fd = openAt(AT_FDCWD, path, flags);
    if (fd < 0) throw openingFailure(errno, path);
    try {
        requireRegular(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

// Whether O_TMPFILE failed because the file system (or the kernel) has no
// unnamed files, so that a named one is made instead.
bool hasNoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL;
}

// Whether a failure means that the folder or its file system cannot do what
// was asked, so that another way must be taken, rather than a fault: the
// user may not (permission bits, ACLs, a missing capability, a read-only file
// system), the file system has no such operation (attributes, unnamed files),
// the system refuses an unnamed file in this folder (EISDIR from kernels
// without O_TMPFILE), or the files lie on two file systems or a file has as
// many names as it can take.
bool cannotHere(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == EOPNOTSUPP || error == ENOTSUP ||
           error == EISDIR || error == EXDEV || error == EMLINK;
}

// Extended attribute names as the system lists them: each ends with a zero.
std::vector<std::string> attributeNames(int fd, const fs::path& path) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        // A file system without extended attributes: the file has none.
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) return {};
        if (size < 0) throw IoError::fromErrno(errno, path);
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) throw IoError::fromErrno(errno, path);  // grown meanwhile: ask again
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        names.emplace_back(list.data() + at);
        at += names.back().size() + 1;
    }
    return names;
}

std::vector<char> attributeValue(int fd, const fs::path& path, const std::string& name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) throw IoError::fromErrno(errno, path);
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) throw IoError::fromErrno(errno, path);
    }
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The folder's entry names, read through a descriptor of its own.
template <typename Visit>
void forEachEntry(int folder, Visit visit) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct CloseFolder {
        void operator()(DIR* entries) const { ::closedir(entries); }
    };
    std::unique_ptr<DIR, CloseFolder> entries(::fdopendir(fd));
    if (!entries) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(entries.get())) visit(std::string_view(entry->d_name));
}

}  // namespace

File File::openExisting(const fs::path& path) { return File(openRegular(path, O_RDWR), path); }

File File::openExistingIgnoringCase(const fs::path& path) {
    // The exact name is tried first, so the common case costs no more: a
    // kernel driver gives every spelling of a name the one file. A FUSE driver
    // may give each its own, so there the name the folder stores is opened.
    const int fd = openAt(AT_FDCWD, path, O_RDWR);
    if (fd < 0 && errno != ENOENT) throw openingFailure(errno, path);
    if (fd >= 0) {
        File file(fd, path);
        requireRegular(fd, path);
        if (!namesMayHaveOwnLocks(file)) return file;
    }
    return openExisting(findIgnoringCase(path));
}

bool markedReadOnly(const fs::path&) { return false; }

File File::openReadOnly(const fs::path& path) { return File(openRegular(path, O_RDONLY), path); }

File File::openForExport(const fs::path& path) { return openExisting(path); }

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = -1; }

File::~File() {
    if (handle_ >= 0) ::close(handle_);
}

std::size_t File::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = retryOnSignal([&] { return ::read(handle_, buffer.data() + done, buffer.size() - done); });
        if (n < 0) throw IoError::fromErrno(errno, path_);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t File::readAt(Offset position, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = retryOnSignal([&] {
            return ::pread(handle_, buffer.data() + done, buffer.size() - done, position + static_cast<off_t>(done));
        });
        if (n < 0) throw IoError::fromErrno(errno, path_);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void File::writeAt(Offset position, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retryOnSignal([&] {
            return ::pwrite(handle_, bytes.data() + done, bytes.size() - done, position + static_cast<off_t>(done));
        });
        if (n < 0) throw orDiskFull(IoError::fromErrno(errno, path_), handle_);
        if (n == 0) throw IoError::diskFull(path_);
        done += static_cast<std::size_t>(n);
    }
}

Offset File::size() { return statusOf(handle_, path_).st_size; }

namespace {

FileIdentity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

FileStatus statusOf(File& file) {
    // Asked of the drive itself: a FUSE driver's answers are kept for a while
    // (bindfs: a second), and a link count from before a name went would
    // have an export write into a running game.
    struct statx status {};
    if (::statx(Native::handle(file), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_INO | STATX_NLINK | STATX_MTIME,
                &status) < 0)
        throw IoError::fromErrno(errno, file.path());
    const auto modified = std::chrono::system_clock::from_time_t(status.stx_mtime.tv_sec) +
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::nanoseconds(status.stx_mtime.tv_nsec));
    const FileIdentity identity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino};
    return {identity, status.stx_nlink, modified};
}

void File::truncate(Offset size) {
    // Some drivers (fusefat) refuse to set a length, even the one a file has.
    if (this->size() == size) return;
    if (retryOnSignal([&] { return ::ftruncate(handle_, size); }) < 0) throw IoError::fromErrno(errno, path_);
}

void File::sync() {
    if (::fsync(handle_) < 0) throw IoError::fromErrno(errno, path_);
}

void File::lockForExport() {
    if (lockExportByte(handle_, F_WRLCK, F_OFD_SETLKW) < 0) throw IoError::fromErrno(errno, path_);
}

bool namesMayHaveOwnLocks(File& file) {
    struct statfs drive {};
    if (::fstatfs(Native::handle(file), &drive) < 0) throw IoError::fromErrno(errno, file.path());
    return drive.f_type == FUSE_SUPER_MAGIC;
}

bool isOpenElsewhere(File& file) {
    // The system grants a write lease only to the one open file of a file.
    // A lease's holder is told by a signal when someone asks for the file,
    // so a short-lived child takes it (ignoring the signal) and gives it
    // back at once: this process's own signal handlers are never called.
    const pid_t child = ::fork();
    if (child < 0) throw IoError::fromErrno(errno, file.path());
    if (child == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGURG, &ignore, nullptr);
        const bool alone = ::fcntl(Native::handle(file), F_SETSIG, SIGURG) == 0 &&
                           ::fcntl(Native::handle(file), F_SETLEASE, F_WRLCK) == 0;
        if (alone) ::fcntl(Native::handle(file), F_SETLEASE, F_UNLCK);
        ::_exit(alone ? 0 : 1);
    }
    int status = 0;
    if (retryOnSignal([&] { return ::waitpid(child, &status, 0); }) < 0) throw IoError::fromErrno(errno, file.path());
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

bool File::isNamedBy(const fs::path& path) {
    const struct stat mine = statusOf(handle_, path_);
    struct stat named {};
    return ::stat(path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
}

void File::close() {
    if (handle_ < 0) return;
    int fd = handle_;
    handle_ = -1;
    // close() must not be repeated after EINTR on Linux: the descriptor is gone.
    if (::close(fd) < 0 && errno != EINTR) throw IoError::fromErrno(errno, path_);
}

Folder::Folder(const fs::path& path) : path_(path.empty() ? "." : path), readable_(true) {
    handle_ = openAt(AT_FDCWD, path_, O_RDONLY | O_DIRECTORY);
    if (handle_ < 0 && errno == EACCES) {
        // Write and search permission are all that replacing a file needs.
        readable_ = false;
        handle_ = openAt(AT_FDCWD, path_, O_PATH | O_DIRECTORY);
    }
    if (handle_ < 0 && errno == ENOENT) throw IoError::invalidName(path_, errno);
    if (handle_ < 0) throw IoError::fromErrno(errno, path_);
}

Folder::~Folder() { ::close(handle_); }

fs::path Folder::pathOf(const fs::path& name) const { return path_ == "." ? name : path_ / name; }

std::optional<Entry> Folder::entry(const fs::path& name) {
    struct stat status {};
    if (::fstatat(handle_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        const Entry::Kind kind = S_ISREG(status.st_mode)   ? Entry::Kind::file
                                 : S_ISLNK(status.st_mode) ? Entry::Kind::symbolicLink
                                                           : Entry::Kind::other;
        return Entry{kind, identityOf(status)};
    }
    if (errno == ENOENT) return std::nullopt;
    throw IoError::fromErrno(errno, pathOf(name));
}

std::optional<File> Folder::openEntry(const fs::path& name) {
    const int fd = openAt(handle_, name, O_RDWR | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) return std::nullopt;
    if (fd < 0) throw IoError::fromErrno(errno, pathOf(name));
    File file = Native::adopt(fd, pathOf(name));
    requireRegular(fd, file.path());
    return file;
}

bool Folder::holdsFile(const fs::path& name) { return openTemporary(name.string()).has_value(); }

fs::path Folder::findIgnoringCase(const fs::path& name) {
    // Only the listing tells: a drive that finds a name in any case opens the
    // file by any spelling.
    if (!readable_) return name;
    bool exact = false;
    std::vector<std::string> matches;
    forEachEntry(handle_, [&](std::string_view entry) {
        exact = exact || entry == name.native();
        if (equalIgnoringAsciiCase(entry, name.native())) matches.emplace_back(entry);
    });
    if (exact || matches.empty()) return name;
    if (matches.size() > 1) {
        std::sort(matches.begin(), matches.end());
        throw IoError::ambiguousName(pathOf(name), pathOf(matches[0]), pathOf(matches[1]));
    }
    return matches[0];
}

std::optional<NewFile> Folder::newFile(const fs::path& name, File* like) {
    const mode_t permissions = like != nullptr ? statusOf(Native::handle(*like), like->path()).st_mode : 0666;
    int fd =
        retryOnSignal([&] { return ::openat(handle_, ".", O_TMPFILE | O_RDWR | neverBlocks, permissions & 0777); });
    if (fd >= 0) {
        // Locked before it has a name, so that no one takes it for a leftover.
        tryExportLock(fd);
        return NewFile(*this, Native::adopt(fd, pathOf(name)), "");
    }
    if (!hasNoUnnamedFiles(errno)) {
        if (cannotHere(errno)) return std::nullopt;
        throw orDiskFull(IoError::fromErrno(errno, pathOf(name)), handle_);
    }
    // A file system without unnamed files: a temporary name of our own.
    for (int number = 0; number < temporariesPerName; ++number) {
        const std::string temporary = temporaryName(name, number);
        fd = retryOnSignal([&] {
            return ::openat(handle_, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | neverBlocks,
                            permissions & 0777);
        });
        if (fd < 0 && errno == EEXIST) {
            if (removeIfStale(temporary, nullptr)) --number;
            continue;
        }
        if (fd < 0 && cannotHere(errno)) return std::nullopt;
        if (fd < 0) throw orDiskFull(IoError::fromErrno(errno, pathOf(name)), handle_);
        // Another writer may have judged it a leftover in the moment between
        // making and locking it, and removed it (or is about to), or be
        // judging it (asking holds a share of the lock): once it is locked
        // and still has its name, no one else will; otherwise it is removed
        // where it is still this file, and the next name is taken.
        struct stat made {
        }, named{};
        const bool locked = tryExportLock(fd);
        const bool stillNamed = ::fstat(fd, &made) == 0 &&
                                ::fstatat(handle_, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                                identityOf(made) == identityOf(named);
        if (!locked || !stillNamed) {
            if (stillNamed) ::unlinkat(handle_, temporary.c_str(), 0);
            ::close(fd);
            continue;
        }
        return NewFile(*this, Native::adopt(fd, pathOf(name)), temporary);
    }
    // As many live writers of this name as there are temporary names, or,
    // on a full drive, leftovers that ntfs-3g neither removes nor lets pass.
    throw orDiskFull(IoError::inUse(pathOf(name), EBUSY), handle_);
}

std::optional<File> Folder::makeTurnMark(const fs::path& target, std::span<const std::uint8_t> content,
                                         bool& nameTaken) {
    const std::string name = turnName(target);
    nameTaken = false;
    const auto failure = [&](int error) { return orDiskFull(IoError::fromErrno(error, pathOf(target)), handle_); };
    // Complete and locked before it has the name, where the file system has
    // unnamed files; a link to a name that is taken fails.
    int fd = retryOnSignal([&] { return ::openat(handle_, ".", O_TMPFILE | O_RDWR | neverBlocks, 0644); });
    if (fd >= 0) {
        File made = Native::adopt(fd, pathOf(target));
        made.writeAt(0, content);
        tryExportLock(fd);
        const std::string source = "/proc/self/fd/" + std::to_string(fd);
        if (retryOnSignal(
                [&] { return ::linkat(AT_FDCWD, source.c_str(), handle_, name.c_str(), AT_SYMLINK_FOLLOW); }) == 0)
            return made;
        nameTaken = errno == EEXIST;
        if (nameTaken || cannotHere(errno)) return std::nullopt;
        throw failure(errno);
    }
    if (!hasNoUnnamedFiles(errno)) {
        if (cannotHere(errno)) return std::nullopt;
        throw failure(errno);
    }
    // Named before it is written: on a full drive it could be left empty,
    // where a driver cannot remove it either (ntfs-3g).
    if (isFull(handle_)) throw IoError::diskFull(pathOf(target), ENOSPC);
    fd = retryOnSignal(
        [&] { return ::openat(handle_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | neverBlocks, 0644); });
    nameTaken = fd < 0 && errno == EEXIST;
    if (fd < 0 && (nameTaken || cannotHere(errno))) return std::nullopt;
    if (fd < 0) throw failure(errno);
    nameTaken = true;
    return fillTurnMark(name, Native::adopt(fd, pathOf(target)), content);
}

std::optional<WayTaken> Folder::putInPlaceKeeping(NewFile& made, const fs::path& name, File& old, Folder& backupFolder,
                                                  const fs::path& backupName) {
    if (!backupFolder.linkInPlace(old, backupName)) return std::nullopt;
    backupFolder.sync(old);
    putInPlace(made, name);
    return WayTaken::replacedBackupLinked;
}

void Folder::putInPlace(NewFile& made, const fs::path& name) {
    if (made.temporary_.empty()) {
        if (!linkInPlace(made.file_, name)) throw IoError::accessDenied(pathOf(name));
        return;
    }
    if (::renameat(handle_, made.temporary_.c_str(), handle_, name.c_str()) < 0)
        throw orDiskFull(IoError::fromErrno(errno, pathOf(name)), handle_);
    made.temporary_.clear();
}

bool Folder::linkInPlace(File& file, const fs::path& name) {
    // Linking through /proc names the very file we hold open, which needs no
    // privilege, unlike AT_EMPTY_PATH.
    const std::string source = "/proc/self/fd/" + std::to_string(Native::handle(file));
    for (int number = 0; number < temporariesPerName; ++number) {
        const std::string temporary = temporaryName(name, number);
        if (retryOnSignal([&] {
                return ::linkat(AT_FDCWD, source.c_str(), handle_, temporary.c_str(), AT_SYMLINK_FOLLOW);
            }) == 0) {
            if (::renameat(handle_, temporary.c_str(), handle_, name.c_str()) < 0) {
                const int error = errno;
                ::unlinkat(handle_, temporary.c_str(), 0);
                throw orDiskFull(IoError::fromErrno(error, pathOf(name)), handle_);
            }
            return true;
        }
        if (errno == EEXIST) {
            if (removeIfStale(temporary, &file)) --number;
            continue;
        }
        // Another file system, a file with as many names as it can take, or
        // a file system without hard links (it refuses with EPERM).
        if (errno == EXDEV || errno == EMLINK || errno == EPERM) return false;
        throw orDiskFull(IoError::fromErrno(errno, pathOf(name)), handle_);
    }
    throw orDiskFull(IoError::inUse(pathOf(name), EBUSY), handle_);
}

void Folder::sync(File& fileInIt) {
    // Without read permission the folder cannot be opened to flush it alone.
    if ((readable_ ? ::fsync(handle_) : ::syncfs(Native::handle(fileInIt))) < 0) throw IoError::fromErrno(errno, path_);
}

FileIdentity Folder::identity() const { return identityOf(statusOf(handle_, path_)); }

bool Folder::isSameAs(const Folder& other) const { return identity() == other.identity(); }

bool Folder::isOnPathOf(const fs::path& path, const fs::path& name) const {
    const struct stat self = statusOf(handle_, path_);
    fs::path at = path;
    // As many links as the system follows in one path.
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat folder {};
        const fs::path parent = at.parent_path().empty() ? fs::path(".") : at.parent_path();
        if (at.filename() == name && ::stat(parent.c_str(), &folder) == 0 && folder.st_dev == self.st_dev &&
            folder.st_ino == self.st_ino)
            return true;
        std::error_code notALink;
        const fs::path target = fs::read_symlink(at, notALink);
        if (notALink) return false;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return false;
}

std::vector<std::string> Folder::temporariesIn(std::initializer_list<fs::path> names) {
    std::vector<std::string> found;
    if (readable_) {
        forEachEntry(handle_, [&](std::string_view entry) {
            if (isTemporaryName(entry)) found.emplace_back(entry);
        });
    } else {
        for (const fs::path& name : names)
            for (int number = 0; number < temporariesPerName; ++number) found.push_back(temporaryName(name, number));
    }
    return found;
}

std::optional<File> Folder::openTemporary(const std::string& name) {
    const int fd = openAt(handle_, name, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    File file = Native::adopt(fd, pathOf(name));
    struct stat found {};
    if (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) return std::nullopt;
    return file;
}

bool Folder::removeIfStillNamed(const std::string& name, File& file) {
    struct stat named {};
    return ::fstatat(handle_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           identityOf(named) == statusOf(file).identity && ::unlinkat(handle_, name.c_str(), 0) == 0;
}

bool Folder::removeIfStillThere(const std::string& name, const Entry& found) {
    struct stat named {};
    if (::fstatat(handle_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(named) != found.identity)
        return false;
    return ::unlinkat(handle_, name.c_str(), S_ISDIR(named.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

bool heldByAWriter(File& file) { return lockExportByte(Native::handle(file), F_RDLCK, F_OFD_SETLK) != 0; }

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(other.folder_), file_(std::move(other.file_)), temporary_(std::move(other.temporary_)) {
    other.temporary_.clear();
}

NewFile::~NewFile() {
    if (!temporary_.empty()) ::unlinkat(folder_.handle_, temporary_.c_str(), 0);
}

namespace {

// Copies the owner, group, attributes and mode of `from` to `to`, step by
// step; a step the user may not take ends the copy with false when `whole`,
// and is left out otherwise.
bool copyIdentity(int from, const fs::path& fromPath, int to, const fs::path& toPath, bool whole) {
    const struct stat status = statusOf(from, fromPath);
    auto permitted = [&](int result) {
        if (result == 0) return true;
        if (!cannotHere(errno)) throw IoError::fromErrno(errno, toPath);
        return !whole;
    };
    // Each step is taken only where the new file differs, so that a file
    // system that keeps no owners, attributes or modes (FAT, exFAT, NTFS
    // without a user mapping) gives every file the same ones and refuses none.
    const struct stat made = statusOf(to, toPath);
    // Owner and group first: changing them drops file capabilities and the
    // set-user-ID bits, which the attributes and the mode then bring back.
    if ((made.st_uid != status.st_uid || made.st_gid != status.st_gid) &&
        ::fchown(to, status.st_uid, status.st_gid) < 0) {
        if (!permitted(-1)) return false;
        // Where the owner cannot be given, the group may still be.
        ::fchown(to, static_cast<uid_t>(-1), status.st_gid);
    }
    const std::vector<std::string> wanted = attributeNames(from, fromPath);
    // The new file may have inherited a default ACL of the folder.
    for (const std::string& name : attributeNames(to, toPath)) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
        if (!permitted(::fremovexattr(to, name.c_str()))) return false;
    }
    const std::vector<std::string> present = attributeNames(to, toPath);
    for (const std::string& name : wanted) {
        const std::vector<char> value = attributeValue(from, fromPath, name);
        if (std::find(present.begin(), present.end(), name) != present.end() &&
            attributeValue(to, toPath, name) == value)
            continue;
        if (!permitted(::fsetxattr(to, name.c_str(), value.data(), value.size(), 0))) return false;
    }
    // A copy that is not the owner's and group's too gets no set-ID bits.
    const struct stat got = statusOf(to, toPath);
    const bool sameOwner = got.st_uid == status.st_uid && got.st_gid == status.st_gid;
    const mode_t mode = status.st_mode & (sameOwner ? 07777 : 0777);
    return (got.st_mode & 07777) == mode || permitted(::fchmod(to, mode));
}

}  // namespace

bool takeIdentity(File& from, File& to) {
    return copyIdentity(Native::handle(from), from.path(), Native::handle(to), to.path(), true);
}

void shareIdentity(File& from, File& to) {
    copyIdentity(Native::handle(from), from.path(), Native::handle(to), to.path(), false);
}

void copyBytes(File& from, File& to, Offset position, Offset length) {
    loff_t in = position;
    loff_t out = position;
    const loff_t end = position + length;
    while (in < end) {
        const ssize_t n = retryOnSignal([&] {
            return ::copy_file_range(Native::handle(from), &in, Native::handle(to), &out,
                                     static_cast<std::size_t>(end - in), 0);
        });
        // The two files lie on file systems that cannot copy between them
        // (EXDEV before Linux 5.3 and between some file systems since,
        // EINVAL where a file system has no copy at all), or a system
        // without the call (ENOSYS, EOPNOTSUPP from emulators): the bytes
        // are copied through this process instead.
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            std::vector<std::uint8_t> block(std::min<loff_t>(end - in, 1 << 20));
            while (in < end) {
                const std::size_t got = from.readAt(in, {block.data(), std::min<std::size_t>(block.size(), end - in)});
                if (got == 0) throw IoError::beyondEnd(from.path());
                to.writeAt(in, {block.data(), got});
                in += static_cast<loff_t>(got);
            }
            return;
        }
        // Most failures here are the copy's writes (a full disk).
        if (n < 0) throw orDiskFull(IoError::fromErrno(errno, to.path()), Native::handle(to));
        if (n == 0) throw IoError::beyondEnd(from.path());
    }
}

fs::path findIgnoringCase(const fs::path& path) {
    std::optional<Folder> folder;
    try {
        folder.emplace(path.parent_path());
    } catch (const IoError&) {
        return path;  // opening the file then says what is wrong
    }
    return folder->pathOf(folder->findIgnoringCase(path.filename()));
}

fs::path resolveLinks(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? fs::path(resolved.get()) : path;
}

}  // namespace cardata::io
