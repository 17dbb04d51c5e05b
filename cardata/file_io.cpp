#include "cardata/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cardata/io_error.h"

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

// O_NONBLOCK: opening a FIFO or a device must not wait for a partner, and
// O_NOCTTY: a terminal must not become ours. Regular files ignore both.
constexpr int neverBlocks = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int openAt(int folder, const fs::path& path, int flags) {
    int fd = retryOnSignal([&] { return ::openat(folder, path.c_str(), flags | neverBlocks, 0666); });
    // A regular file under a write lease (an export is writing it as the new
    // executable): the lease is released within moments, so that file is
    // waited for. Nothing else refuses a non-blocking open this way.
    if (fd < 0 && errno == EWOULDBLOCK) {
        struct stat entry {};
        const bool regular =
            ::fstatat(folder, path.c_str(), &entry, (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
            S_ISREG(entry.st_mode);
        errno = EWOULDBLOCK;
        if (regular)
            fd = retryOnSignal(
                [&] { return ::openat(folder, path.c_str(), (flags | neverBlocks) & ~O_NONBLOCK, 0666); });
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

// Temporary names are short, whatever the target's name, so that they never
// make a valid name too long, and carry the process id, so that the one a
// killed process left between its link and its rename can be told and removed.
constexpr std::string_view temporaryPrefix = ".vantorra-";
constexpr std::string_view temporarySuffix = ".tmp";
unsigned temporaryCount = 0;

std::string temporaryName() {
    return std::string(temporaryPrefix) + std::to_string(::getpid()) + '-' + std::to_string(temporaryCount++) +
           std::string(temporarySuffix);
}

// The process id in a temporary name of ours, or 0 for any other name.
pid_t ownerOfTemporary(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) return 0;
    name.remove_prefix(temporaryPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos) return 0;
    pid_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

}  // namespace

File File::openExisting(const fs::path& path) { return File(openRegular(path, O_RDWR), path); }

File File::openReadOnly(const fs::path& path) { return File(openRegular(path, O_RDONLY), path); }

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t File::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = retryOnSignal([&] { return ::read(fd_, buffer.data() + done, buffer.size() - done); });
        if (n < 0) throw IoError::fromErrno(errno, path_);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t File::readAt(off_t position, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = retryOnSignal([&] {
            return ::pread(fd_, buffer.data() + done, buffer.size() - done, position + static_cast<off_t>(done));
        });
        if (n < 0) throw IoError::fromErrno(errno, path_);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void File::writeAt(off_t position, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retryOnSignal([&] {
            return ::pwrite(fd_, bytes.data() + done, bytes.size() - done, position + static_cast<off_t>(done));
        });
        if (n < 0) throw IoError::fromErrno(errno, path_);
        if (n == 0) throw IoError::diskFull(path_);
        done += static_cast<std::size_t>(n);
    }
}

void File::seek(off_t position) {
    if (::lseek(fd_, position, SEEK_SET) < 0) throw IoError::fromErrno(errno, path_);
}

off_t File::size() { return statusOf(fd_, path_).st_size; }

struct stat File::status() {
    return statusOf(fd_, path_);
}

void File::truncate(off_t size) {
    if (retryOnSignal([&] { return ::ftruncate(fd_, size); }) < 0) throw IoError::fromErrno(errno, path_);
}

void File::sync() {
    if (::fsync(fd_) < 0) throw IoError::fromErrno(errno, path_);
}

void File::lock() {
    if (retryOnSignal([&] { return ::flock(fd_, LOCK_EX); }) < 0) throw IoError::fromErrno(errno, path_);
}

bool File::leaseForWriting() {
    // The system tells a lease's holder with a signal when someone opens the
    // file, by default SIGIO, which would end this process: SIGURG, ignored
    // unless handled, stands in for the moment until the lease is taken, and
    // then nobody is told (the opener waits until the lease is released).
    if (::fcntl(fd_, F_SETSIG, SIGURG) < 0 || ::fcntl(fd_, F_SETLEASE, F_WRLCK) < 0) return false;
    if (::fcntl(fd_, F_SETOWN, 0) < 0) throw IoError::fromErrno(errno, path_);
    return true;
}

void File::releaseLease() {
    // Fails only where the system has broken the lease already (someone
    // waited for it longer than the system allows): nothing is left to release.
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
}

bool File::isNamedBy(const fs::path& path) {
    const struct stat mine = statusOf(fd_, path_);
    struct stat named {};
    return ::stat(path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
}

void File::close() {
    int fd = fd_;
    fd_ = -1;
    // close() must not be repeated after EINTR on Linux: the descriptor is gone.
    if (::close(fd) < 0 && errno != EINTR) throw IoError::fromErrno(errno, path_);
}

Folder::Folder(const fs::path& path) : path_(path.empty() ? "." : path), readable_(true) {
    fd_ = openAt(AT_FDCWD, path_, O_RDONLY | O_DIRECTORY);
    if (fd_ < 0 && errno == EACCES) {
        // Write and search permission are all that replacing a file needs.
        readable_ = false;
        fd_ = openAt(AT_FDCWD, path_, O_PATH | O_DIRECTORY);
    }
    if (fd_ < 0 && errno == ENOENT) throw IoError::invalidName(path_, errno);
    if (fd_ < 0) throw IoError::fromErrno(errno, path_);
}

Folder::~Folder() { ::close(fd_); }

fs::path Folder::pathOf(const fs::path& name) const { return path_ == "." ? name : path_ / name; }

bool Folder::lock() {
    if (!readable_) return false;
    if (retryOnSignal([&] { return ::flock(fd_, LOCK_EX); }) < 0) throw IoError::fromErrno(errno, path_);
    return true;
}

std::optional<struct stat> Folder::entryStatus(const fs::path& name) {
    struct stat status {};
    if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return status;
    if (errno == ENOENT) return std::nullopt;
    throw IoError::fromErrno(errno, pathOf(name));
}

std::optional<File> Folder::openEntry(const fs::path& name) {
    const int fd = openAt(fd_, name, O_RDWR | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) return std::nullopt;
    if (fd < 0) throw IoError::fromErrno(errno, pathOf(name));
    File file(fd, pathOf(name));
    requireRegular(fd, file.path_);
    return file;
}

std::optional<File> Folder::newUnnamedFile(const fs::path& name, mode_t permissions) {
    const int fd =
        retryOnSignal([&] { return ::openat(fd_, ".", O_TMPFILE | O_RDWR | neverBlocks, permissions & 0777); });
    if (fd < 0 && cannotHere(errno)) return std::nullopt;
    if (fd < 0) throw IoError::fromErrno(errno, path_);
    return File(fd, pathOf(name));
}

File Folder::createEntry(const fs::path& name) {
    const int fd = openAt(fd_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) throw IoError::fromErrno(errno, pathOf(name));
    return File(fd, pathOf(name));
}

bool Folder::putInPlace(File& file, const fs::path& name) {
    // Linking through /proc names the very file we hold open, which needs no
    // privilege, unlike AT_EMPTY_PATH.
    const std::string source = "/proc/self/fd/" + std::to_string(file.fd_);
    std::string temporary;
    for (;;) {
        temporary = temporaryName();
        if (retryOnSignal(
                [&] { return ::linkat(AT_FDCWD, source.c_str(), fd_, temporary.c_str(), AT_SYMLINK_FOLLOW); }) == 0)
            break;
        // A name another process took meanwhile: try the next one.
        if (errno == EEXIST) continue;
        // Another file system, a file with as many names as it can take, or
        // a file system without hard links (it refuses with EPERM).
        if (errno == EXDEV || errno == EMLINK || errno == EPERM) return false;
        throw IoError::fromErrno(errno, pathOf(name));
    }
    if (::renameat(fd_, temporary.c_str(), fd_, name.c_str()) < 0) {
        const int error = errno;
        ::unlinkat(fd_, temporary.c_str(), 0);
        throw IoError::fromErrno(error, pathOf(name));
    }
    return true;
}

bool Folder::isWritable() const { return ::faccessat(fd_, ".", W_OK, AT_EACCESS) == 0; }

bool Folder::exchange(const fs::path& a, const fs::path& b) {
    if (::renameat2(fd_, a.c_str(), fd_, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    // A file system that cannot swap names (EINVAL), or a system without
    // the call (EOPNOTSUPP from emulators, ENOSYS from old kernels).
    if (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS) return false;
    throw IoError::fromErrno(errno, pathOf(a));
}

void Folder::sync(File& fileInIt) {
    // Without read permission the folder cannot be opened to flush it alone.
    if ((readable_ ? ::fsync(fd_) : ::syncfs(fileInIt.fd_)) < 0) throw IoError::fromErrno(errno, path_);
}

bool Folder::isSameAs(const Folder& other) const {
    const struct stat mine = statusOf(fd_, path_);
    const struct stat theirs = statusOf(other.fd_, other.path_);
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

void Folder::removeEntry(const fs::path& name) { ::unlinkat(fd_, name.c_str(), 0); }

bool Folder::isOnPathOf(const fs::path& path, const fs::path& name) const {
    const struct stat self = statusOf(fd_, path_);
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

void Folder::removeStaleTemporaries() {
    if (!readable_) return;
    const int fd = ::dup(fd_);
    if (fd < 0) return;
    struct CloseFolder {
        void operator()(DIR* entries) const { ::closedir(entries); }
    };
    std::unique_ptr<DIR, CloseFolder> entries(::fdopendir(fd));
    if (!entries) {
        ::close(fd);
        return;
    }
    ::rewinddir(entries.get());
    while (const dirent* entry = ::readdir(entries.get())) {
        const pid_t owner = ownerOfTemporary(entry->d_name);
        if (owner != 0 && owner != ::getpid() && ::kill(owner, 0) < 0 && errno == ESRCH)
            ::unlinkat(fd_, entry->d_name, 0);
    }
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
    // Owner and group first: changing them drops file capabilities and the
    // set-user-ID bits, which the attributes and the mode then bring back.
    if (::fchown(to, status.st_uid, status.st_gid) < 0) {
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
    for (const std::string& name : wanted) {
        const std::vector<char> value = attributeValue(from, fromPath, name);
        if (!permitted(::fsetxattr(to, name.c_str(), value.data(), value.size(), 0))) return false;
    }
    // A copy that is not the owner's and group's too gets no set-ID bits.
    const struct stat got = statusOf(to, toPath);
    const bool sameOwner = got.st_uid == status.st_uid && got.st_gid == status.st_gid;
    return permitted(::fchmod(to, status.st_mode & (sameOwner ? 07777 : 0777)));
}

}  // namespace

bool takeIdentity(File& from, File& to) { return copyIdentity(from.fd_, from.path_, to.fd_, to.path_, true); }

void shareIdentity(File& from, File& to) { copyIdentity(from.fd_, from.path_, to.fd_, to.path_, false); }

void copyBytes(File& from, File& to, off_t position, off_t length) {
    loff_t in = position;
    loff_t out = position;
    const loff_t end = position + length;
    while (in < end) {
        const ssize_t n = retryOnSignal(
            [&] { return ::copy_file_range(from.fd_, &in, to.fd_, &out, static_cast<std::size_t>(end - in), 0); });
        // The two files lie on file systems that cannot copy between them
        // (EXDEV before Linux 5.3 and between some file systems since,
        // EINVAL where a file system has no copy at all), or a system
        // without the call (ENOSYS, EOPNOTSUPP from emulators): the bytes
        // are copied through this process instead.
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            std::vector<std::uint8_t> block(std::min<loff_t>(end - in, 1 << 20));
            while (in < end) {
                const std::size_t got = from.readAt(in, {block.data(), std::min<std::size_t>(block.size(), end - in)});
                if (got == 0) throw IoError::beyondEnd(from.path_);
                to.writeAt(in, {block.data(), got});
                in += static_cast<loff_t>(got);
            }
            return;
        }
        // Most failures here are the copy's writes (a full disk).
        if (n < 0) throw IoError::fromErrno(errno, to.path_);
        if (n == 0) throw IoError::beyondEnd(from.path_);
    }
}

fs::path resolveLinks(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? fs::path(resolved.get()) : path;
}

}  // namespace cardata::io
