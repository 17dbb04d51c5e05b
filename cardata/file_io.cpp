#include "cardata/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "cardata/io_error.h"

namespace cardata::io {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.empty() ? "." : path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

[[noreturn]] void fail(int error) {
    switch (error) {
    case ENOENT:
        throw IoError("File not found");
    case ENOTDIR:
    case ENAMETOOLONG:
        throw IoError("Invalid filename");
    case EMFILE:
    case ENFILE:
        throw IoError("Too many open files");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        throw IoError("File access denied");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        throw IoError("Disk full");
    default:
        throw IoError("I/O error " + std::to_string(error));
    }
}

// A missing file is "File not found" only when the folder it should be in exists.
[[noreturn]] void failOpening(int error, const fs::path& path) {
    if (error == ENOENT && !isFolder(path.parent_path())) fail(ENOTDIR);
    fail(error);
}

int openOrFail(const fs::path& path, int flags) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) failOpening(errno, path);
    return fd;
}

}  // namespace

File File::openExisting(const fs::path& path) { return File(openOrFail(path, O_RDWR)); }

File File::openReadOnly(const fs::path& path) {
    File file(openOrFail(path, O_RDONLY));
    struct stat status {};
    if (::fstat(file.fd_, &status) < 0) fail(errno);
    if (S_ISDIR(status.st_mode)) fail(EISDIR);
    return file;
}

File File::create(const fs::path& path) { return File(openOrFail(path, O_RDWR | O_CREAT | O_TRUNC)); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t File::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::uint8_t File::readByte() {
    std::uint8_t byte;
    if (read({&byte, 1}) == 0) throw IoError("Read beyond end of file");
    return byte;
}

void File::write(std::span<const std::uint8_t> bytes) {
    ssize_t n;
    do n = ::write(fd_, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) fail(errno);
    if (static_cast<std::size_t>(n) != bytes.size()) fail(ENOSPC);
}

void File::seek(off_t position) {
    if (::lseek(fd_, position, SEEK_SET) < 0) fail(errno);
}

off_t File::size() {
    struct stat status {};
    if (::fstat(fd_, &status) < 0) fail(errno);
    return status.st_size;
}

mode_t File::permissions() {
    struct stat status {};
    if (::fstat(fd_, &status) < 0) fail(errno);
    return status.st_mode & 07777;
}

void File::setPermissions(mode_t mode) {
    if (::fchmod(fd_, mode) < 0) fail(errno);
}

void File::sync() {
    if (::fsync(fd_) < 0) fail(errno);
}

void File::close() {
    int fd = fd_;
    fd_ = -1;
    // close() must not be repeated after EINTR on Linux: the descriptor is gone.
    if (::close(fd) < 0 && errno != EINTR) fail(errno);
}

namespace {

fs::path resolveLinks(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? fs::path(resolved.get()) : path;
}

// The target's own permission bits, or nothing when it does not exist yet. An
// existing target that the user may not write is refused, as it would be if it
// were emptied in place.
std::optional<mode_t> writablePermissions(const fs::path& target) {
    int fd;
    do fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT && isFolder(target.parent_path())) return std::nullopt;
    if (fd < 0) failOpening(errno, target);
    struct stat status {};
    int statResult = ::fstat(fd, &status);
    int statError = errno;
    ::close(fd);
    if (statResult < 0) fail(statError);
    return status.st_mode & 07777;
}

unsigned temporaryCount = 0;

}  // namespace

ReplacementFile::ReplacementFile(const fs::path& target)
    : target_(resolveLinks(target)), targetPermissions_(writablePermissions(target_)) {
    // A name of our own in the target's folder, so the rename stays within one
    // file system. A stale one left by a killed process is never reused.
    for (;;) {
        std::string name = target_.filename().string();
        name.insert(0, 1, '.');
        name += '.' + std::to_string(::getpid()) + '-' + std::to_string(temporaryCount++) + ".tmp";
        temporary_ = target_;
        temporary_.replace_filename(name);
        int fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file_.emplace(File(fd));
            return;
        }
        if (errno != EEXIST && errno != EINTR) failOpening(errno, temporary_);
    }
}

ReplacementFile::~ReplacementFile() {
    if (file_) ::unlink(temporary_.c_str());
}

void ReplacementFile::commit() {
    if (targetPermissions_) file_->setPermissions(*targetPermissions_);
    file_->sync();
    file_->close();
    if (::rename(temporary_.c_str(), target_.c_str()) < 0) fail(errno);
    file_.reset();
    // The rename itself must reach the disk too, or a crash could bring back
    // the old file after the user was told the new one is written.
    File folder(openOrFail(target_.parent_path().empty() ? "." : target_.parent_path(), O_RDONLY | O_DIRECTORY));
    folder.sync();
    folder.close();
}

}  // namespace cardata::io
