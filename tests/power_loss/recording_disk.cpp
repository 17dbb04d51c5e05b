// A one-file disk for the power-loss test: serves IMAGE as the file "disk" in
// MOUNTPOINT and appends to LOG, in the order they arrive, every write it
// receives (its offset, length and bytes) and every fsync of the file. A loop
// device over that file gives the kernel's file systems a drive whose writes
// and cache flushes are all on record, so that what a power cut can leave is
// rebuilt later from the image as it was and the log.
//
//   recording_disk IMAGE LOG MOUNTPOINT
//
// Runs in the foreground, one request at a time, so the log's order is the
// order in which the drive was asked; it ends when MOUNTPOINT is unmounted.
// The log grows only at flushes (and at the end), so whoever reads it while
// the disk is served sees whole entries up to a flush.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "power_loss_log.h"

namespace {

int image = -1;
int log = -1;
std::vector<std::uint8_t> unwritten;  // the log's entries since its last flush
off_t imageSize = 0;

bool writeLog() {
    for (std::size_t done = 0; done < unwritten.size();) {
        const ssize_t n = ::write(log, unwritten.data() + done, unwritten.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    unwritten.clear();
    return true;
}

bool isDisk(const char* path) { return std::strcmp(path, "/disk") == 0; }

int getAttributes(const char* path, struct stat* attributes, fuse_file_info*) {
    *attributes = {};
    if (std::strcmp(path, "/") == 0) {
        attributes->st_mode = S_IFDIR | 0755;
        attributes->st_nlink = 2;
        return 0;
    }
    if (!isDisk(path)) return -ENOENT;
    attributes->st_mode = S_IFREG | 0600;
    attributes->st_nlink = 1;
    attributes->st_size = imageSize;
    attributes->st_blksize = 4096;
    attributes->st_blocks = imageSize / 512;
    return 0;
}

int listFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "disk", nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int openDisk(const char* path, fuse_file_info* file) {
    if (!isDisk(path)) return -ENOENT;
    // Every read and write reaches us: no page cache of the kernel's own
    // stands between the loop device and the log.
    file->direct_io = 1;
    return 0;
}

int readDisk(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const ssize_t n = ::pread(image, buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int writeDisk(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info*) {
    if (offset < 0 || offset + static_cast<off_t>(size) > imageSize) return -ENOSPC;
    powerloss::appendWrite(unwritten, static_cast<std::uint64_t>(offset),
                           {reinterpret_cast<const std::uint8_t*>(buffer), size});
    const ssize_t n = ::pwrite(image, buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

// Neither the image nor the log need reach the host's disk: the power cut is
// only ever simulated.
int flushDisk(const char*, int, fuse_file_info*) {
    powerloss::appendFlush(unwritten);
    return writeLog() ? 0 : -EIO;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: recording_disk IMAGE LOG MOUNTPOINT\n");
        return 2;
    }
    image = ::open(argv[1], O_RDWR | O_CLOEXEC);
    log = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (image < 0 || log < 0) {
        std::perror("recording_disk");
        return 1;
    }
    imageSize = ::lseek(image, 0, SEEK_END);
    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = listFolder;
    operations.open = openDisk;
    operations.read = readDisk;
    operations.write = writeDisk;
    operations.fsync = flushDisk;
    std::string program = argv[0], mountpoint = argv[3];
    std::string foreground = "-f", singleThreaded = "-s";
    char* fuseArguments[] = {program.data(), foreground.data(), singleThreaded.data(), mountpoint.data(), nullptr};
    const int status = fuse_main(4, fuseArguments, &operations, nullptr);
    return writeLog() && ::close(log) == 0 ? status : 1;
}
