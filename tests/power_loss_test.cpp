// Exports and saves cut off by a power loss, on the kernel's own ext4, xfs and
// btrfs and on exFAT through its FUSE driver. A kill never loses what the
// kernel has accepted; a power cut keeps only what the drive was made to
// flush, and of the rest whatever the drive's cache happened to write, in any
// order.
//
// The file system lies on a loop device over the file of recording_disk, a
// FUSE program that logs every write and every flush the drive receives. Each
// operation is recorded once; then the states a power cut can leave are
// rebuilt from the image as it was before and the log: at every flush, and
// with an in-order prefix and a random subset of the writes that followed it
// up to the next flush, in pieces of 4096 bytes (what the drive may write
// alone). Each is mounted (the kernel replays its journal), must hold what the
// README promises, and must take the next export or save, which leaves no
// temporary file behind. The state of all that was flushed when the operation
// returned must hold what it wrote: a player who saw it finish may cut the
// power at once.
//
// The subsets come from a seed that the test prints; VANTORRA_POWER_LOSS_SEED
// replays it (on a log that the kernel may order differently from run to run).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_table.h"
#include "power_loss/power_loss_log.h"
#include "test_support.h"

namespace {

using namespace cardata;
using namespace testsupport;
using namespace std::chrono_literals;

constexpr std::uint64_t PieceSize = 4096;
constexpr uid_t Nobody = 65534;

struct FileSystem {
    std::string type;
    std::vector<std::string> makeCommand;  // mkfs and its options; the image's name follows
    off_t size;
    std::string fuseDriver;  // the program that mounts it, where the kernel does not
    // What a player runs when the driver refuses the file system after a
    // power cut, for want of a journal to replay.
    std::vector<std::string> repairCommand;
    bool hardLinks = true;
    bool owners = true;  // files of nobody's in a folder of nobody's
};

std::ostream& operator<<(std::ostream& out, const FileSystem& fileSystem) { return out << fileSystem.type; }

// Each the smallest its mkfs makes without complaint, so the images copy fast.
// exFAT goes through its FUSE driver, which passes a file's fsync on to the
// drive as a flush; it has no unnamed files and no links.
const FileSystem fileSystems[] = {
    {"ext4", {"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0"}, off_t{64} << 20, "", {}},
    {"xfs", {"mkfs.xfs", "-q", "-f"}, off_t{300} << 20, "", {}},
    {"btrfs", {"mkfs.btrfs", "-q", "-f"}, off_t{128} << 20, "", {}},
    {"exfat", {"mkfs.exfat"}, off_t{64} << 20, "mount.exfat-fuse", {"fsck.exfat", "-y"}, false, false},
};

// NTFS through ntfs-3g, run on request (--gtest_also_run_disabled_tests). It
// passes flushes on too, but ntfs-3g replays no journal: after a power cut it
// may refuse the volume until ntfsfix has mended it, and a file the cut
// caught in the making may be left unreadable (an input/output error), which
// no way of writing can prevent.
const FileSystem ntfs{"ntfs", {"mkfs.ntfs", "-q", "-F", "-f"}, off_t{64} << 20, "ntfs-3g", {"ntfsfix", "-d"}, true,
                      false};

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path == nullptr ? "" : path) + ":/usr/sbin:/sbin";
    for (std::size_t start = 0, end; start <= folders.size(); start = end + 1) {
        end = std::min(folders.find(':', start), folders.size());
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Runs a program to its end, its output discarded; true when it succeeded.
bool runProgram(const std::vector<std::string>& command) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        std::vector<char*> arguments(command.size() + 1, nullptr);
        std::ranges::transform(command, arguments.begin(),
                               [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What this machine lacks for the test, or empty.
std::string missingPrerequisite(const FileSystem& fileSystem) {
    if (::geteuid() != 0) return "it needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "it needs /dev/fuse";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "it needs loop devices";
    for (const std::string& program : {fileSystem.makeCommand[0], fileSystem.fuseDriver,
                                       fileSystem.repairCommand.empty() ? "" : fileSystem.repairCommand[0]})
        if (!program.empty() && !onPath(program)) return "it needs " + program;
    return "";
}

// A loop device over a file, detached by the kernel once its last user (the
// mount) lets go of it. Over the recording disk it does direct I/O, so that
// every write and flush of the file system reaches the disk as it is made.
class LoopDevice {
public:
    LoopDevice(const fs::path& file, bool directIo) {
        const int backing = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        check(backing >= 0, "open " + file.string());
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        check(control >= 0, "open /dev/loop-control");
        // Other programs take free devices too: one taken meanwhile is busy.
        for (int attempt = 0; device_ < 0; ++attempt) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            check(number >= 0, "LOOP_CTL_GET_FREE");
            path_ = "/dev/loop" + std::to_string(number);
            device_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
            check(device_ >= 0, "open " + path_);
            loop_config config{};
            config.fd = static_cast<unsigned>(backing);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (directIo ? LO_FLAGS_DIRECT_IO : 0);
            if (::ioctl(device_, LOOP_CONFIGURE, &config) == 0) break;
            check(errno == EBUSY && attempt < 100, "LOOP_CONFIGURE " + path_);
            ::close(device_);
            device_ = -1;
        }
        ::close(control);
        ::close(backing);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    ~LoopDevice() { ::close(device_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int device_ = -1;
};

class Mount {
public:
    Mount(const std::string& device, const fs::path& folder, const FileSystem& fileSystem) : folder_(folder) {
        const bool mounted = fileSystem.fuseDriver.empty()
                                 ? ::mount(device.c_str(), folder.c_str(), fileSystem.type.c_str(), 0, nullptr) == 0
                                 : runProgram({fileSystem.fuseDriver, device, folder.string()});
        check(mounted, "mount " + fileSystem.type + " from " + device);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    // A file still open in a child that has not quite ended keeps the mount busy
    // for a moment. The FUSE drivers mount as fuseblk, whose unmount waits
    // until the driver has written everything.
    ~Mount() {
        for (int attempt = 0; ::umount2(folder_.c_str(), 0) != 0 && errno == EBUSY && attempt < 600; ++attempt)
            std::this_thread::sleep_for(100ms);
    }

private:
    fs::path folder_;
};

// A mounted file system on a loop device over `image`.
struct MountedImage {
    MountedImage(const fs::path& image, const fs::path& folder, const FileSystem& fileSystem, bool directIo)
        : device(image, directIo), mount(device.path(), folder, fileSystem) {}
    LoopDevice device;
    Mount mount;
};

// recording_disk serving `image` as `folder`/disk and logging to `log`.
class RecordingDisk {
public:
    RecordingDisk(const fs::path& image, const fs::path& log, const fs::path& folder) : folder_(folder), log_(log) {
        daemon_ = ::fork();
        check(daemon_ >= 0, "fork");
        if (daemon_ == 0) {
            ::execl(RECORDING_DISK, RECORDING_DISK, image.c_str(), log.c_str(), folder.c_str(), nullptr);
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        struct stat served {};
        while (::stat(disk().c_str(), &served) != 0 ||
               static_cast<std::uintmax_t>(served.st_size) != fs::file_size(image)) {
            int status = 0;
            if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
                daemon_ = -1;
                throw std::runtime_error("recording_disk ended before serving the disk");
            }
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("recording_disk does not serve");
            std::this_thread::sleep_for(10ms);
        }
    }
    RecordingDisk(const RecordingDisk&) = delete;
    RecordingDisk& operator=(const RecordingDisk&) = delete;
    ~RecordingDisk() {
        if (daemon_ > 0) stop();
    }
    fs::path disk() const { return folder_ / "disk"; }
    // How long the log is: it grows only at flushes.
    std::uintmax_t logSize() const { return fs::file_size(log_); }
    // Ends the daemon once it has written the whole log; true when it ended well.
    bool stop() {
        ::umount2(folder_.c_str(), MNT_DETACH);
        int status = 0;
        while (::waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
        }
        daemon_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    fs::path folder_;
    fs::path log_;
    pid_t daemon_ = -1;
};

// Copies the parts of an image that hold data: most of it is holes.
void copyImage(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(in >= 0 && out >= 0, "open images");
    const off_t size = ::lseek(in, 0, SEEK_END);
    check(::ftruncate(out, size) == 0, "ftruncate");
    for (off_t data = ::lseek(in, 0, SEEK_DATA); data >= 0;) {
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        for (off_t at = data; at < hole;) {
            off_t target = at;
            const ssize_t n = ::copy_file_range(in, &at, out, &target, static_cast<std::size_t>(hole - at), 0);
            check(n > 0, "copy_file_range");
        }
        data = ::lseek(in, hole, SEEK_DATA);
    }
    ::close(in);
    check(::close(out) == 0, "close " + to.string());
}

void writeAt(int image, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    check(::pwrite(image, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size()),
          "pwrite");
}

// Waits until the file system has written and flushed what it holds.
void syncFileSystem(const fs::path& folder) {
    const int any = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(any >= 0 && ::syncfs(any) == 0, "syncfs");
    ::close(any);
}

std::optional<Bytes> readIfThere(const fs::path& file) {
    if (!fs::exists(fs::symlink_status(file))) return std::nullopt;
    return readFile(file);
}

bool isTemporary(const std::string& name) { return name.starts_with(".vantorra-") && name.ends_with(".tmp"); }

// Runs `body` as nobody in a child; empty when it succeeded, else why not.
std::string asNobody(const std::function<void()>& body) {
    return inChild([&]() -> std::string {
        if (std::string why = dropPrivileges(); !why.empty()) return why;
        body();
        return "";
    });
}

Bytes withTable(Bytes game, const CarTable& table) {
    std::ranges::copy(tableBytes(table), game.begin() + CarTableOffset);
    return game;
}

enum class Way { exportReplaced, exportInPlace, save };

// One way of writing, as one operation on one file of the recorded disk.
struct Operation {
    using Write = std::function<void(const CarTable&, const fs::path&)>;
    using Content = std::function<Bytes(const CarTable&, const Bytes& old)>;
    Operation(std::string name, fs::path file, Way way, bool byNobody, Write write, Content content)
        : name(std::move(name)),
          file(std::move(file)),
          way(way),
          byNobody(byNobody),
          write(std::move(write)),
          content(std::move(content)) {}

    std::string name;
    fs::path file;  // inside the file system
    Way way;
    bool byNobody;  // and vnt.bak is then written over in its own blocks
    Write write;
    Content content;  // what `write` leaves in the file

    // Found while it is recorded:
    std::optional<Bytes> before;  // the file
    Bytes after;
    std::vector<Bytes> earlierGames;  // what vnt.exe held before and the first vnt.bak, for an export
    std::vector<std::string> names;   // in the folder, before and after
    std::size_t logStart = 0, logReturned = 0, logEnd = 0;

    bool isExport() const { return way != Way::save; }
    fs::path backup(const fs::path& root) const { return root / file.parent_path() / "vnt.bak"; }

    // Runs the operation as its user would.
    void run(const CarTable& table, const fs::path& root) const {
        if (!byNobody) return write(table, root / file);
        const std::string trouble = asNobody([&] { write(table, root / file); });
        if (!trouble.empty()) throw std::runtime_error(name + " as nobody: " + trouble);
    }
};

Operation exportOf(std::string name, fs::path game, Way way, bool byNobody = false) {
    return {std::move(name),
            std::move(game),
            way,
            byNobody,
            [](const CarTable& table, const fs::path& file) { exportAllCars(table, file); },
            [](const CarTable& table, const Bytes& old) { return withTable(old, table); }};
}

Operation carSave(std::string name, fs::path file) {
    return {std::move(name),
            std::move(file),
            Way::save,
            false,
            [](const CarTable& table, const fs::path& path) { saveCarFile(table, 7, path); },
            [](const CarTable& table, const Bytes&) { return bytesOf(recordBytes(table, 7)); }};
}

Operation allCarsSave(std::string name, fs::path file) {
    return {std::move(name),
            std::move(file),
            Way::save,
            false,
            [](const CarTable& table, const fs::path& path) { saveAllCarsFile(table, path); },
            [](const CarTable& table, const Bytes&) { return bytesOf(table); }};
}

// Every way of writing the file system has: an export without vnt.bak and a
// later one, exports into the game's own file (a second hard link; a
// read-only folder, where only nobody is kept out), and saves over new and
// existing files.
std::vector<Operation> operations(const FileSystem& fileSystem) {
    std::vector<Operation> all{exportOf("first export", "game/vnt.exe", Way::exportReplaced),
                               exportOf("later export", "game/vnt.exe", Way::exportReplaced)};
    if (fileSystem.hardLinks)
        all.push_back(exportOf("export of a game with a second name", "linked/vnt.exe", Way::exportInPlace));
    if (fileSystem.owners)
        all.push_back(exportOf("export in a read-only folder", "readonly/vnt.exe", Way::exportInPlace, true));
    all.push_back(carSave("car file saved as a new file", "saves/new.c0"));
    all.push_back(carSave("car file saved over an old one", "saves/old.c0"));
    all.push_back(allCarsSave("all-cars file saved as a new file", "saves/new.acf"));
    all.push_back(allCarsSave("all-cars file saved over an old one", "saves/old.acf"));
    return all;
}

// The demo game in a folder, and where the file system has them, in one with
// a second name and one read-only for nobody with a backup of nobody's; old
// car and all-cars files.
void prepare(const fs::path& root, const FileSystem& fileSystem) {
    auto demoGame = [&](const char* folder) {
        if (!runProgram({MAKE_DEMO_GAME, (root / folder).string()})) throw std::runtime_error("make_demo_game failed");
    };
    demoGame("game");
    if (fileSystem.hardLinks) {
        demoGame("linked");
        fs::create_hard_link(root / "linked/vnt.exe", root / "linked/second-name.exe");
    }
    if (fileSystem.owners) {
        demoGame("readonly");
        writeFile(root / "readonly/vnt.bak", withTable(readFile(root / "readonly/vnt.exe"), patternedTable(40)));
        for (const char* name : {"readonly", "readonly/vnt.exe", "readonly/vnt.bak", "readonly/vnt_cars.all"})
            check(::chown((root / name).c_str(), Nobody, Nobody) == 0, "chown");
        fs::permissions(root / "readonly", fs::perms(0555));
    }
    fs::create_directory(root / "saves");
    writeFile(root / "saves/old.c0", recordBytes(patternedTable(41), 7));
    writeFile(root / "saves/old.acf", tableBytes(patternedTable(41)));
}

// Runs and records each operation, with tables 1, 2, ... in turn.
void record(std::vector<Operation>& operations, const FileSystem& fileSystem, const fs::path& root,
            const RecordingDisk& disk) {
    std::map<fs::path, std::vector<Bytes>> gamesOfFolder;
    std::uint32_t tableSeed = 0;
    for (Operation& operation : operations) {
        const fs::path file = root / operation.file;
        const fs::path folder = file.parent_path();
        operation.before = readIfThere(file);
        if (operation.isExport()) {
            std::vector<Bytes>& games = gamesOfFolder[folder];
            if (games.empty())
                if (std::optional<Bytes> backup = readIfThere(operation.backup(root))) games.push_back(*backup);
            games.push_back(*operation.before);
            operation.earlierGames = games;
        }
        operation.names = listFolder(folder);
        syncFileSystem(root);
        operation.logStart = disk.logSize();
        const CarTable table = patternedTable(++tableSeed);
        try {
            operation.run(table, root);
        } catch (const std::exception& error) {
            FAIL() << fileSystem.type << ", " << operation.name << ": " << error.what();
        }
        operation.logReturned = disk.logSize();
        operation.after = readFile(file);
        ASSERT_TRUE(sameBytes(operation.after, operation.content(table, operation.before.value_or(Bytes{}))))
            << operation.name;
        syncFileSystem(root);
        operation.logEnd = disk.logSize();
        for (std::string& name : listFolder(folder)) operation.names.push_back(std::move(name));
    }
}

// What the files of `operation` hold after a power cut; empty when the
// README's promise for its way of writing holds.
std::string brokenPromise(const Operation& operation, const fs::path& root) {
    const fs::path file = root / operation.file;
    for (const std::string& name : listFolder(file.parent_path()))
        if (!isTemporary(name) && std::ranges::find(operation.names, name) == operation.names.end())
            return "a file " + name + " that nothing made";
    const std::optional<Bytes> now = readIfThere(file);
    if (!operation.isExport()) {
        if (!now) return operation.before ? "the saved file is gone" : "";
        return *now == operation.after || now == operation.before ? "" : "the saved file is neither old nor new";
    }
    if (!now) return "vnt.exe is gone";
    const Bytes& before = *operation.before;
    const std::optional<Bytes> backup = readIfThere(operation.backup(root));
    if (operation.way == Way::exportReplaced && *now != before && *now != operation.after)
        return "vnt.exe is neither the game before nor the one after";
    if (operation.way == Way::exportInPlace) {
        if (now->size() != before.size()) return "vnt.exe changed its length";
        for (std::size_t at = 0; at < before.size(); ++at)
            if ((*now)[at] != before[at] && (*now)[at] != operation.after[at])
                return "vnt.exe byte " + std::to_string(at) + " is of neither game";
    }
    if (backup && *backup == operation.after) return "vnt.bak is the game being exported";
    // In a read-only folder the old vnt.bak is the only place for the copy.
    const bool backupBeingRewritten = operation.byNobody && *now == before;
    if (backup && std::ranges::find(operation.earlierGames, *backup) == operation.earlierGames.end() &&
        !backupBeingRewritten)
        return "vnt.bak is not a whole earlier game";
    if (*now != before && backup != before) return "the new game is in place and vnt.bak is not the game before it";
    return "";
}

// What the files of `operation` lack of what it wrote; empty when they hold
// the new file, and for an export the game before it as vnt.bak.
std::string lostOnReturn(const Operation& operation, const fs::path& root) {
    if (readIfThere(root / operation.file) != operation.after)
        return operation.isExport() ? "vnt.exe is not the new game" : "the saved file is not the new one";
    if (operation.isExport() && readIfThere(operation.backup(root)) != operation.before)
        return "vnt.bak is not the game before the new one";
    return "";
}

// Runs the operation's next write on a recovered file system; empty when it
// wrote what it should and left no temporary file.
std::string nextWriteFails(const Operation& operation, const fs::path& root) {
    const fs::path file = root / operation.file;
    const std::optional<Bytes> recovered = readIfThere(file);
    const CarTable next = patternedTable(99);
    // The next write comes a while after the power is back: until no one has
    // written a temporary for minutes, it may still be a live writer's.
    for (const std::string& name : listFolder(file.parent_path()))
        if (isTemporary(name)) ageFile(file.parent_path() / name);
    try {
        operation.run(next, root);
    } catch (const std::exception& error) {
        return std::string("the next write failed: ") + error.what();
    }
    if (readFile(file) != operation.content(next, recovered.value_or(Bytes{}))) return "the next write went wrong";
    if (operation.isExport() && readIfThere(operation.backup(root)) != recovered)
        return "the next export did not keep the recovered game as vnt.bak";
    for (const std::string& name : listFolder(file.parent_path()))
        if (isTemporary(name)) return "the next write left " + name;
    return "";
}

// A state a power cut can leave: the log's entries before `cut` all written,
// and of the operation's writes after it, up to the next flush, the 4096-byte
// pieces chosen.
struct CrashState {
    std::size_t cut;
    std::vector<std::pair<std::uint64_t, std::span<const std::uint8_t>>> pieces;
    std::string description;
    bool returned = false;  // all that was flushed when the operation returned, and nothing more
};

std::vector<std::pair<std::uint64_t, std::span<const std::uint8_t>>> piecesAfter(
    const std::vector<powerloss::LogEntry>& log, std::size_t cut, std::size_t end) {
    std::vector<std::pair<std::uint64_t, std::span<const std::uint8_t>>> pieces;
    for (std::size_t at = cut; at < end && !log[at].flush; ++at) {
        const powerloss::LogEntry& entry = log[at];
        for (std::uint64_t start = entry.offset; start < entry.offset + entry.bytes.size();) {
            const std::uint64_t end =
                std::min(start / PieceSize * PieceSize + PieceSize, entry.offset + entry.bytes.size());
            pieces.emplace_back(start, entry.bytes.subspan(start - entry.offset, end - start));
            start = end;
        }
    }
    return pieces;
}

// At each flush of the operation (and at its start): the state itself, and
// one with either a prefix of the writes after it or a random subset of them.
// The log grows only at flushes, so the state at its length when the
// operation returned is one of them.
std::vector<CrashState> crashStates(const std::vector<powerloss::LogEntry>& log, const Operation& operation,
                                    std::mt19937_64& random) {
    std::vector<std::size_t> cuts;
    std::size_t end = 0, returned = 0;
    for (; end < log.size() && log[end].end <= operation.logEnd; ++end) {
        if (log[end].end <= operation.logReturned) returned = end + 1;
        if (log[end].end <= operation.logStart) continue;
        if (cuts.empty()) cuts.push_back(end);
        if (log[end].flush) cuts.push_back(end + 1);
    }
    std::vector<CrashState> states;
    for (std::size_t cut : cuts) {
        const std::string at = "at entry " + std::to_string(cut);
        const bool whenReturned = cut == returned;
        states.push_back({cut, {}, whenReturned ? at + ", all that was flushed when it returned" : at, whenReturned});
        const auto pieces = piecesAfter(log, cut, end);
        if (pieces.size() < 2) continue;
        // One of the two, to keep the test short; the seed tells which.
        if (random() % 2 == 0) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(1, pieces.size() - 1)(random);
            states.push_back({cut,
                              {pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(length)},
                              at + " and the first " + std::to_string(length) + " of " + std::to_string(pieces.size()) +
                                  " pieces after it"});
            continue;
        }
        CrashState subset{cut, {}, {}};
        std::ranges::copy_if(pieces, std::back_inserter(subset.pieces), [&](const auto&) { return random() % 2 == 0; });
        subset.description = at + " and a random " + std::to_string(subset.pieces.size()) + " of the " +
                             std::to_string(pieces.size()) + " pieces after it";
        states.push_back(std::move(subset));
    }
    return states;
}

// A check's failure, or the error that stopped it (a file the recovered file
// system cannot read).
std::string failure(const std::function<std::string()>& check) {
    try {
        return check();
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::uint64_t seedOfRun() {
    if (const char* given = std::getenv("VANTORRA_POWER_LOSS_SEED")) return std::stoull(given);
    return std::random_device{}();
}

class PowerLoss : public ::testing::TestWithParam<FileSystem> {};

TEST_P(PowerLoss, EveryWayOfWritingKeepsItsPromiseAtEveryFlush) {
    const FileSystem& fileSystem = GetParam();
    if (std::string missing = missingPrerequisite(fileSystem); !missing.empty())
        GTEST_SKIP() << "Power-loss test on " << fileSystem.type << " skipped: " << missing << ".";
    // Images in memory where there is a memory file system: the host disk's
    // own flushes would take most of the test's time.
    TempFolder work(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    // Nobody's operations reach their files through it.
    fs::permissions(work.path(), fs::perms(0755));
    const fs::path image = work.path() / "disk.img", log = work.path() / "disk.log";
    // The image as it was before the recording, brought forward flush by flush.
    const fs::path durableImage = work.path() / "durable.img";
    const fs::path served = work.path() / "served", root = work.path() / "root";
    fs::create_directories(served);
    fs::create_directories(root);
    {
        std::ofstream(image).close();
        fs::resize_file(image, static_cast<std::uintmax_t>(fileSystem.size));
        std::vector<std::string> make = fileSystem.makeCommand;
        make.push_back(image.string());
        ASSERT_TRUE(runProgram(make)) << "mkfs failed";
        MountedImage mounted(image, root, fileSystem, false);
        prepare(root, fileSystem);
    }
    copyImage(image, durableImage);

    std::vector<Operation> recorded = operations(fileSystem);
    {
        RecordingDisk disk(image, log, served);
        {
            MountedImage mounted(disk.disk(), root, fileSystem, true);
            record(recorded, fileSystem, root, disk);
        }
        ASSERT_TRUE(disk.stop()) << "recording_disk failed";
    }
    if (HasFatalFailure()) return;
    const Bytes logBytes = readFile(log);
    std::vector<powerloss::LogEntry> entries;
    ASSERT_TRUE(powerloss::parseLog(logBytes, entries)) << "the log is cut short";
    ASSERT_TRUE(std::ranges::any_of(entries, &powerloss::LogEntry::flush)) << "no flush reached the disk";

    const std::uint64_t seed = seedOfRun();
    std::cout << fileSystem.type << ": " << entries.size() << " log entries, seed " << seed
              << " (VANTORRA_POWER_LOSS_SEED replays it)" << std::endl;
    std::mt19937_64 random(seed);
    // It holds every entry before `durableEnd`.
    const int durable = ::open(durableImage.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(durable, 0);
    std::size_t durableEnd = 0;
    const fs::path crashImage = work.path() / "crash.img";
    std::size_t states = 0, repaired = 0;
    for (const Operation& operation : recorded) {
        for (const CrashState& state : crashStates(entries, operation, random)) {
            SCOPED_TRACE(fileSystem.type + ", " + operation.name + ", " + state.description);
            for (; durableEnd < state.cut; ++durableEnd)
                if (!entries[durableEnd].flush) writeAt(durable, entries[durableEnd].bytes, entries[durableEnd].offset);
            copyImage(durableImage, crashImage);
            {
                const int crash = ::open(crashImage.c_str(), O_RDWR | O_CLOEXEC);
                ASSERT_GE(crash, 0);
                for (const auto& [offset, bytes] : state.pieces) writeAt(crash, bytes, offset);
                ::close(crash);
            }
            std::optional<MountedImage> mounted;
            try {
                mounted.emplace(crashImage, root, fileSystem, false);
            } catch (const std::exception&) {
                std::vector<std::string> repair = fileSystem.repairCommand;
                if (repair.empty()) throw;
                repair.push_back(crashImage.string());
                ASSERT_TRUE(runProgram(repair)) << "the repair failed";
                mounted.emplace(crashImage, root, fileSystem, false);
                ++repaired;
            }
            EXPECT_EQ(failure([&] { return brokenPromise(operation, root); }), "");
            if (state.returned) {
                EXPECT_EQ(failure([&] { return lostOnReturn(operation, root); }), "");
            }
            EXPECT_EQ(failure([&] { return nextWriteFails(operation, root); }), "");
            ++states;
        }
    }
    ::close(durable);
    std::cout << fileSystem.type << ": " << states << " crash states checked, " << repaired
              << " of them mounted only after a repair" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerLoss, ::testing::ValuesIn(fileSystems),
                         [](const auto& info) { return info.param.type; });
INSTANTIATE_TEST_SUITE_P(DISABLED_Ntfs3g, PowerLoss, ::testing::Values(ntfs),
                         [](const auto& info) { return info.param.type; });

}  // namespace
