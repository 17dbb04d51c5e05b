// Drives of every file system a player keeps a game on, made for a test: a
// small sparse image formatted and mounted in a scratch folder (loop devices
// for the kernel's drivers, FUSE for ntfs-3g, exfat-fuse and fusefat), a
// tmpfs, or a folder beside it bound through bindfs, which passes on no locks. Unmounted and removed when the drive
// goes out of scope. A machine that cannot mount (not root, no /dev/fuse or loop devices, a tool or driver missing)
// gets no drive and the reason why.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plain_test_support.h"

namespace testsupport {

enum class Mounter { kernel, fuse, tmpfs, bindfs };

struct DriveKind {
    std::string name;  // names the test: ntfs-3g, vfat, ...
    Mounter mounter;
    std::string driver;               // the kernel's file system type, or the FUSE program
    std::vector<std::string> format;  // the command that formats the image, which follows it
    int megabytes;
    bool needsBlockDevice = false;  // a FUSE driver that takes a block device when run as root
};

// The file systems, each with the drivers that mount it.
inline const std::vector<DriveKind>& driveKinds() {
    static const std::vector<DriveKind> kinds = {
        {"tmpfs", Mounter::tmpfs, "tmpfs", {}, 64},
        {"bindfs", Mounter::bindfs, "bindfs", {}, 0},
        {"ext4", Mounter::kernel, "ext4", {"mkfs.ext4", "-q", "-F"}, 64},
        // btrfs takes no less than 114 MB; the image is sparse, so it costs a few.
        {"btrfs", Mounter::kernel, "btrfs", {"mkfs.btrfs", "-q", "-f"}, 128},
        {"xfs", Mounter::kernel, "xfs", {"mkfs.xfs", "-q", "-f"}, 64},
        {"ntfs-3g", Mounter::fuse, "ntfs-3g", {"mkfs.ntfs", "-F", "-Q", "-q"}, 64},
        {"exfat-fuse", Mounter::fuse, "mount.exfat-fuse", {"mkfs.exfat"}, 64, true},
        {"fusefat", Mounter::fuse, "fusefat", {"mkfs.fat"}, 64},
        {"ntfs3", Mounter::kernel, "ntfs3", {"mkfs.ntfs", "-F", "-Q", "-q"}, 64},
        {"exfat", Mounter::kernel, "exfat", {"mkfs.exfat"}, 64},
        {"vfat", Mounter::kernel, "vfat", {"mkfs.fat"}, 64},
    };
    return kinds;
}

// Runs a program with its output in `log`; its exit status, or -1.
inline int runCommand(const std::vector<std::string>& command, const fs::path& log,
                      const std::vector<std::string>& environment = {}) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
        for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0) return -1;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path == nullptr ? "" : path) + ":/usr/sbin:/sbin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (end > start && ::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A driver built in or loaded, or a module that mount loads on demand.
inline bool kernelHas(const std::string& type) {
    std::ifstream list("/proc/filesystems");
    for (std::string line; std::getline(list, line);)
        if (line.substr(line.find('\t') + 1) == type) return true;
    utsname system{};
    if (::uname(&system) != 0) return false;
    std::ifstream modules(fs::path("/lib/modules") / system.release / "modules.dep");
    for (std::string line; std::getline(modules, line);)
        if (line.starts_with("kernel/fs/") && line.find("/" + type + ".ko") < line.find(':')) return true;
    return false;
}

// A drive's scratch folder, named by the process that made it: a test that
// dies (a crash, a timeout's kill) leaves its drive mounted, and the next test
// that makes one unmounts and removes it.
class DriveFolder {
public:
    DriveFolder() {
        removeLeftByEndedProcesses();
        std::string pattern =
            (fs::temp_directory_path() / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    DriveFolder(const DriveFolder&) = delete;
    DriveFolder& operator=(const DriveFolder&) = delete;
    ~DriveFolder() { unmountAndRemove(path_); }
    const fs::path& path() const { return path_; }

private:
    static constexpr std::string_view prefix = "cardata-drive-";

    static void unmountAndRemove(const fs::path& folder) {
        ::umount2((folder / "drive").c_str(), MNT_DETACH);
        std::string loopDevice;
        std::ifstream(folder / "loop") >> loopDevice;
        if (!loopDevice.empty()) runCommand({"losetup", "-d", loopDevice}, "/dev/null");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static void removeLeftByEndedProcesses() {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(prefix)) continue;
            const pid_t maker = std::atoi(name.c_str() + prefix.size());
            if (maker > 0 && ::kill(maker, 0) != 0 && errno == ESRCH) unmountAndRemove(entry.path());
        }
    }

    fs::path path_;
};

class MountedDrive {
public:
    explicit MountedDrive(const DriveKind& kind) : kind_(kind) {
        why_ = cannotMount();
        if (why_.empty()) why_ = mount();
        if (!why_.empty()) why_ = kind_.name + ": mounted nothing: " + why_;
    }
    MountedDrive(const MountedDrive&) = delete;
    MountedDrive& operator=(const MountedDrive&) = delete;
    ~MountedDrive() { unmount(); }

    bool mounted() const { return mounted_; }
    // Why nothing is mounted.
    const std::string& why() const { return why_; }
    const fs::path& root() const { return mountPoint_; }
    // The folder a bindfs drive shows, reached directly; else empty.
    fs::path boundFolder() const { return kind_.mounter == Mounter::bindfs ? scratch_.path() / "bound" : fs::path(); }

private:
    std::string cannotMount() const {
        if (::geteuid() != 0) return "not root";
        switch (kind_.mounter) {
        case Mounter::tmpfs:
            return kernelHas("tmpfs") ? "" : "no tmpfs in /proc/filesystems";
        case Mounter::bindfs:
            if (::access("/dev/fuse", F_OK) != 0) return "no /dev/fuse";
            return onPath("bindfs") ? "" : "bindfs is not installed";
        case Mounter::kernel:
            if (!kernelHas(kind_.driver)) return "the kernel has no " + kind_.driver + " driver";
            if (::access("/dev/loop-control", F_OK) != 0) return "no loop devices";
            break;
        case Mounter::fuse:
            if (::access("/dev/fuse", F_OK) != 0) return "no /dev/fuse";
            if (!onPath(kind_.driver)) return kind_.driver + " is not installed";
            if (kind_.needsBlockDevice && ::access("/dev/loop-control", F_OK) != 0) return "no loop devices";
            break;
        }
        if (!onPath(kind_.format[0])) return kind_.format[0] + " is not installed";
        return "";
    }

    // Empty when mounted, else what failed.
    std::string mount() {
        mountPoint_ = scratch_.path() / "drive";
        fs::create_directory(mountPoint_);
        const fs::path log = scratch_.path() / "log";
        auto failed = [&](const std::string& what) {
            std::ifstream in(log);
            std::string output((std::istreambuf_iterator<char>(in)), {});
            return what + " failed" + (output.empty() ? "" : ": " + output);
        };
        if (kind_.mounter == Mounter::tmpfs) {
            const std::string options = "size=" + std::to_string(kind_.megabytes) + "m";
            if (runCommand({"mount", "-t", "tmpfs", "-o", options, "tmpfs", mountPoint_}, log) != 0)
                return failed("mount -t tmpfs");
            mounted_ = true;
            return "";
        }
        if (kind_.mounter == Mounter::bindfs) {
            fs::create_directory(boundFolder());
            if (runCommand({"bindfs", boundFolder(), mountPoint_}, log) != 0) return failed("bindfs");
            mounted_ = true;
            return "";
        }
        const fs::path image = scratch_.path() / "image";
        {
            std::ofstream(image).close();
            fs::resize_file(image, static_cast<std::uintmax_t>(kind_.megabytes) << 20);
        }
        std::vector<std::string> format = kind_.format;
        format.push_back(image);
        // mkfs.xfs refuses images under 300 MB unless it is told it makes one for a test.
        if (runCommand(format, log, {"TEST_DIR=1", "TEST_DEV=1", "QA_CHECK_FS=1"}) != 0) return failed(kind_.format[0]);
        std::string device = image;
        if (kind_.needsBlockDevice) {
            const fs::path name = scratch_.path() / "loop";
            if (runCommand({"sh", "-c", "losetup -f --show \"$0\" >\"$1\"", image, name}, log) != 0)
                return failed("losetup");
            std::ifstream(name) >> device;
        }
        const std::vector<std::string> command =
            kind_.mounter == Mounter::kernel
                ? std::vector<std::string>{"mount", "-t", kind_.driver, "-o", "loop", device, mountPoint_}
            : kind_.driver == "fusefat" ? std::vector<std::string>{"fusefat", "-o", "rw+", device, mountPoint_}
                                        : std::vector<std::string>{kind_.driver, device, mountPoint_};
        if (runCommand(command, log) != 0) return failed(command[0]);
        mounted_ = true;
        return "";
    }

    // A FUSE driver lets go of its mount a moment after its last user, so a
    // busy mount is retried; the folder's lazy unmount is the last resort, and
    // it frees a loop device of the drive's own.
    void unmount() {
        if (mounted_) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (::umount2(mountPoint_.c_str(), 0) != 0 && errno == EBUSY &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    DriveKind kind_;
    DriveFolder scratch_;
    fs::path mountPoint_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testsupport
