// Every failure message from a real cause, the cause the error keeps, and the
// files and the table as a failed operation must leave them: an existing file
// untouched, no partial or temporary file, a table that a failed load has not
// changed.
//
// Causes that need different process limits, another user or a small disk run
// in a forked child, which reports its result as text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cardata/any_car_file.h"
#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_load.h"
#include "cardata/car_table.h"
#include "cardata/io_error.h"
#include "test_support.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::bytesOf;
using testsupport::inChild;
using testsupport::readFile;
using testsupport::sameBytes;
using testsupport::writeFile;

namespace {

namespace fs = std::filesystem;

enum class Op { loadTable, exportAll, exportOne, loadCar, saveCar, loadAll, saveAll, defaults };

const Op AllOps[] = {Op::loadTable, Op::exportAll, Op::exportOne, Op::loadCar,
                     Op::saveCar,   Op::loadAll,   Op::saveAll,   Op::defaults};

const char* nameOf(Op op) {
    switch (op) {
    case Op::loadTable:
        return "loadCarTable";
    case Op::exportAll:
        return "exportAllCars";
    case Op::exportOne:
        return "exportCar";
    case Op::loadCar:
        return "loadCarFile";
    case Op::saveCar:
        return "saveCarFile";
    case Op::loadAll:
        return "loadAllCarsFile";
    case Op::saveAll:
        return "saveAllCarsFile";
    case Op::defaults:
        return "loadDefaults";
    }
    return "?";
}

// The file each operation opens first, when the user has not named another.
fs::path fileOf(Op op) {
    switch (op) {
    case Op::loadTable:
    case Op::exportAll:
    case Op::exportOne:
        return "vnt.exe";
    case Op::defaults:
        return "vnt_cars.all";
    case Op::loadCar:
    case Op::saveCar:
        return "car.c";
    case Op::loadAll:
    case Op::saveAll:
        return "cars.acf";
    }
    return {};
}

// A file that the operation would handle without complaint.
Bytes properContentOf(Op op) {
    switch (op) {
    case Op::loadTable:
    case Op::exportAll:
    case Op::exportOne:
        return testsupport::filler(CarTableEnd, 51);
    case Op::loadCar:
    case Op::saveCar:
        return testsupport::filler(CarRecordSize, 52);
    default:
        return testsupport::filler(CarTableSize, 53);
    }
}

struct CountingListener {
    void carBegins(int) { ++told; }
    void nameByte(int, int, std::uint8_t) { ++told; }
    int told = 0;
};

// Runs the operation on a table of known bytes and describes the result: the
// failure's message, plus anything that a failure must not have done.
std::string attempt(Op op, const fs::path& file) {
    CarTable table = testsupport::patternedTable(54);
    const Bytes before = bytesOf(table);
    CountingListener listener;
    std::string result = "succeeded";
    try {
        switch (op) {
        case Op::loadTable:
            loadCarTable(table, listener, ".");
            break;
        case Op::exportAll:
            exportAllCars(table, "vnt.exe");
            break;
        case Op::exportOne:
            exportCar(table, 33, "vnt.exe");
            break;
        case Op::loadCar:
            loadCarFile(table, 4, file);
            break;
        case Op::saveCar:
            saveCarFile(table, 4, file);
            break;
        case Op::loadAll:
            loadAllCarsFile(table, file);
            break;
        case Op::saveAll:
            saveAllCarsFile(table, file);
            break;
        case Op::defaults:
            loadDefaults(table, ".");
            break;
        }
    } catch (const IoError& error) {
        result = error.what();
    }
    if (bytesOf(table) != before) result += ", table changed";
    if (listener.told != 0) result += ", listener told";
    return result;
}

std::string attempt(Op op) { return attempt(op, fileOf(op)); }

// Every entry of a folder with the content of its regular files.
using FolderImage = std::map<std::string, std::optional<Bytes>>;

FolderImage imageOf(const fs::path& folder) {
    FolderImage image;
    for (const auto& name : testsupport::listFolder(folder)) {
        const fs::path path = folder / name;
        image[name] = fs::is_regular_file(fs::symlink_status(path)) ? std::optional(readFile(path)) : std::nullopt;
    }
    return image;
}

::testing::AssertionResult unchanged(const FolderImage& before, const fs::path& folder) {
    const FolderImage after = imageOf(folder);
    std::string names;
    for (const auto& [name, content] : after) names += " " + name;
    for (const auto& [name, content] : before)
        if (!after.count(name)) return ::testing::AssertionFailure() << name << " is gone; now:" << names;
    for (const auto& [name, content] : after) {
        if (!before.count(name)) return ::testing::AssertionFailure() << name << " was left behind; now:" << names;
        if (content.has_value() != before.at(name).has_value())
            return ::testing::AssertionFailure() << name << " changed its kind";
        if (content) {
            auto same = sameBytes(*content, *before.at(name));
            if (!same) return ::testing::AssertionFailure() << name << " changed: " << same.message();
        }
    }
    return ::testing::AssertionSuccess();
}

class IoFailures : public testsupport::InScratchFolder {
protected:
    void clearFolder() {
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    }
    // The files an operation needs, so that only the cause under test can fail it.
    void writeProperFile(Op op) { writeFile(fileOf(op), properContentOf(op)); }
};

TEST_F(IoFailures, MissingAndMisplacedFiles) {
    struct Case {
        const char* cause;
        Op op;
        const char* file;  // nullptr: the operation's usual file
        void (*setup)(Op);
        std::string message;
    };
    auto nothing = [](Op) {};
    auto folderInPlace = [](Op op) { fs::create_directory(fileOf(op)); };
    auto plainFile = [](Op) { writeFile("plain", Bytes(10, 1)); };
    auto backupIsFolder = [](Op op) {
        writeFile(fileOf(op), properContentOf(op));
        fs::create_directory("vnt.bak");
    };
    auto linkToItself = [](Op op) { fs::create_symlink(fileOf(op), fileOf(op)); };
    const std::string loop = "I/O error " + std::to_string(ELOOP);

    std::vector<Case> cases;
    for (Op op : {Op::loadTable, Op::exportAll, Op::exportOne, Op::loadCar, Op::loadAll, Op::defaults})
        cases.push_back({"missing file", op, nullptr, nothing, "File not found"});
    for (Op op : {Op::loadCar, Op::saveCar, Op::loadAll, Op::saveAll}) {
        cases.push_back({"missing folder", op, "nofolder/x", nothing, "Invalid filename"});
        cases.push_back({"a plain file as folder", op, "plain/x", plainFile, "Invalid filename"});
    }
    for (Op op : AllOps)
        cases.push_back({"a folder in place of the file", op, nullptr, folderInPlace, "File access denied"});
    for (Op op : {Op::exportAll, Op::exportOne})
        cases.push_back({"a folder in place of vnt.bak", op, nullptr, backupIsFolder, "File access denied"});
    for (Op op : {Op::loadTable, Op::exportAll, Op::loadCar, Op::saveCar})
        cases.push_back({"a link to itself", op, nullptr, linkToItself, loop});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cause) + ", " + nameOf(c.op));
        clearFolder();
        c.setup(c.op);
        const FolderImage before = imageOf(".");

        EXPECT_EQ(attempt(c.op, c.file ? fs::path(c.file) : fileOf(c.op)), c.message);
        EXPECT_TRUE(unchanged(before, "."));
    }
}

// Root may write any file, so the child becomes nobody. The folder is open to
// all, so that only the file's own permission bits can refuse the operation.
TEST_F(IoFailures, ReadOnlyFileIsRefusedEvenForReading) {
    ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);
    for (Op op : AllOps) {
        SCOPED_TRACE(nameOf(op));
        clearFolder();
        writeProperFile(op);
        ASSERT_EQ(::chmod(fileOf(op).c_str(), 0444), 0);
        const FolderImage before = imageOf(".");

        const std::string report = inChild([op] {
            if (std::string failed = testsupport::dropPrivileges(); !failed.empty()) return failed;
            const fs::path file = fileOf(op);
            int fd = ::open(file.c_str(), O_RDONLY);
            if (fd < 0) return std::string("setup: the file cannot even be read");
            ::close(fd);
            fd = ::open(file.c_str(), O_WRONLY);
            if (fd >= 0 || errno != EACCES) return std::string("setup: the file can be written");
            fd = ::open("probe", O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0) return std::string("setup: the folder cannot be written");
            ::close(fd);
            ::unlink("probe");
            return attempt(op);
        });

        EXPECT_EQ(report, "File access denied");
        EXPECT_TRUE(unchanged(before, "."));
    }
}

// The child may open no further file (or, for an export, just one: vnt.exe
// opens and creating vnt.bak fails).
TEST_F(IoFailures, TooManyOpenFiles) {
    struct Case {
        Op op;
        int spare;
    };
    std::vector<Case> cases;
    for (Op op : AllOps) cases.push_back({op, 0});
    cases.push_back({Op::exportAll, 1});
    cases.push_back({Op::exportOne, 1});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.op)) + " with " + std::to_string(c.spare) + " spare");
        clearFolder();
        writeProperFile(c.op);
        const FolderImage before = imageOf(".");

        const std::string report = inChild([c] {
            const int lowestFree = ::open("/dev/null", O_RDONLY);
            if (lowestFree < 0) return std::string("setup: no descriptor at all");
            ::close(lowestFree);
            const rlimit limit{rlim_t(lowestFree + c.spare), rlim_t(lowestFree + c.spare)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setup: setrlimit failed");
            return attempt(c.op);
        });

        EXPECT_EQ(report, "Too many open files");
        EXPECT_TRUE(unchanged(before, "."));
    }
}

// Keeps the child's files below `bytes`; a write beyond fails with EFBIG
// instead of killing the child.
std::string limitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : "setup: setrlimit failed";
}

TEST_F(IoFailures, DiskFullInASaveLeavesTheOldFile) {
    struct Case {
        Op op;
        rlim_t limit;
        bool targetExists;
    };
    const Case cases[] = {
        {Op::saveCar, 100, true},
        {Op::saveCar, 100, false},
        {Op::saveAll, 4096, true},
        {Op::saveAll, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.op)) + (c.targetExists ? " over an old file" : " into a new file"));
        clearFolder();
        if (c.targetExists) writeFile(fileOf(c.op), testsupport::filler(300, 55));
        const FolderImage before = imageOf(".");

        const std::string report = inChild([c] {
            if (std::string failed = limitFileSize(c.limit); !failed.empty()) return failed;
            return attempt(c.op);
        });

        EXPECT_EQ(report, "Disk full");
        EXPECT_TRUE(unchanged(before, "."));
    }
}

// A file size limit below the executable's size stops the export while it
// writes the new executable or the backup copy. The executable stays as it
// was, and so does whatever vnt.bak was: the new file is never named, and the
// backup copy of the written-in-place way (a second name) neither.
TEST_F(IoFailures, DiskFullInAnExportLeavesTheExecutable) {
    const Bytes game = testsupport::filler(2000000, 56);
    const Bytes oldBackup = testsupport::filler(1000, 58);
    struct Case {
        const char* what;
        bool earlierBackup;
        bool linked;
    };
    const Case cases[] = {
        {"replaced, with an earlier backup", true, false},
        {"replaced, no backup yet", false, false},
        {"written in place", true, true},
    };
    for (const Case& c : cases) {
        for (Op op : {Op::exportAll, Op::exportOne}) {
            SCOPED_TRACE(std::string(nameOf(op)) + ", " + c.what);
            clearFolder();
            writeFile("vnt.exe", game);
            if (c.earlierBackup) writeFile("vnt.bak", oldBackup);
            if (c.linked) fs::create_hard_link("vnt.exe", "second-name");
            const FolderImage before = imageOf(".");

            const std::string report = inChild([op] {
                if (std::string failed = limitFileSize(1000000); !failed.empty()) return failed;
                return attempt(op);
            });

            EXPECT_EQ(report, "Disk full");
            EXPECT_TRUE(unchanged(before, "."));
        }
    }
}

void writeText(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t ignored = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Mounts a tmpfs of `bytes` over `folder` in a mount namespace of the child's
// own and moves into it. Text starting with "skip:" when the system lets no
// test mount anything.
std::string mountSmallDisk(const fs::path& folder, std::size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Without the right to mount here, a user namespace of our own may grant it.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("skip: no mount namespace: ") + std::strerror(errno);
        writeText("/proc/self/setgroups", "deny");
        writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("skip: cannot make mounts private: ") + std::strerror(errno);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("skip: cannot mount a small tmpfs: ") + std::strerror(errno);
    // The current directory still is the folder under the mount.
    if (::chdir(folder.c_str()) != 0) return "setup: cannot enter the small disk";
    return "";
}

// A disk with room for vnt.exe but not for a second copy fills up for real
// while the new executable is written, before anything has a new name.
TEST_F(IoFailures, DiskFullOnARealDiskLeavesTheExecutable) {
    constexpr std::size_t gameSize = 2000000;
    for (Op op : {Op::exportAll, Op::exportOne}) {
        SCOPED_TRACE(nameOf(op));
        const fs::path here = folder();
        const std::string report = inChild([op, here] {
            if (std::string failed = mountSmallDisk(here, gameSize * 3 / 2); !failed.empty()) return failed;
            const Bytes game = testsupport::filler(gameSize, 57);
            writeFile("vnt.exe", game);
            std::string result = attempt(op);
            result += sameBytes(readFile("vnt.exe"), game) ? ", vnt.exe unchanged" : ", vnt.exe changed";
            result += ", files:";
            for (const auto& name : testsupport::listFolder(".")) result += " " + name;
            return result;
        });
        if (report.starts_with("skip:")) GTEST_SKIP() << report;

        EXPECT_EQ(report, "Disk full, vnt.exe unchanged, files: vnt.exe");
    }
}

// Beside its message, an error keeps what caused it: the kind of failure, the
// file it happened on and the system's error number (0 where no call failed).
TEST_F(IoFailures, ErrorsKeepTheirCause) {
    struct Case {
        const char* cause;
        std::function<void()> setup;
        std::function<void()> operation;  // run in a child, which may lower its limits first
        IoFailure kind;
        fs::path path;
        int error;
    };
    auto loadAll = [] {
        CarTable table{};
        loadAllCarsFile(table, "cars.acf");
    };
    auto nothing = [] {};
    const Case cases[] = {
        {"a missing file", nothing, loadAll, IoFailure::notFound, "cars.acf", ENOENT},
        {"a missing folder", nothing,
         [] {
             CarTable table{};
             loadAllCarsFile(table, "nofolder/cars.acf");
         },
         IoFailure::invalidName, "nofolder/cars.acf", ENOENT},
        {"a plain file as folder", [] { writeFile("plain", Bytes(10, 1)); },
         [] {
             CarTable table{};
             loadAllCarsFile(table, "plain/cars.acf");
         },
         IoFailure::invalidName, "plain/cars.acf", ENOTDIR},
        {"a folder opened for writing", [] { fs::create_directory("cars.acf"); }, loadAll, IoFailure::accessDenied,
         "cars.acf", EISDIR},
        {"a folder opened for reading", [] { fs::create_directory("cars.acf"); }, [] { readCars("cars.acf"); },
         IoFailure::accessDenied, "cars.acf", 0},
        {"a link to itself", [] { fs::create_symlink("cars.acf", "cars.acf"); }, loadAll, IoFailure::other, "cars.acf",
         ELOOP},
        {"a short file", [] { writeFile("cars.acf", Bytes(10, 1)); }, loadAll, IoFailure::beyondEnd, "cars.acf", 0},
        {"a short executable", [] { writeFile("vnt.exe", Bytes(100, 1)); },
         [] { exportAllCars(CarTable{}, "vnt.exe"); }, IoFailure::tooShort, "vnt.exe", 0},
        {"a folder in place of vnt.bak",
         [] {
             writeFile("vnt.exe", properContentOf(Op::exportAll));
             fs::create_directory("vnt.bak");
         },
         [] { exportAllCars(CarTable{}, "vnt.exe"); }, IoFailure::accessDenied, "vnt.bak", 0},
        {"a file size limit", [] { fs::create_directory("sub"); },
         [] {
             if (limitFileSize(0).empty()) saveAllCarsFile(CarTable{}, "sub/cars.acf");
         },
         IoFailure::diskFull, "sub/cars.acf", EFBIG},
        {"no descriptor left", [] { writeFile("cars.acf", properContentOf(Op::loadAll)); },
         [&] {
             const int lowestFree = ::open("/dev/null", O_RDONLY);
             ::close(lowestFree);
             const rlimit limit{rlim_t(lowestFree), rlim_t(lowestFree)};
             if (lowestFree >= 0 && ::setrlimit(RLIMIT_NOFILE, &limit) == 0) loadAll();
         },
         IoFailure::tooManyOpenFiles, "cars.acf", EMFILE},
    };
    auto describe = [](IoFailure kind, const fs::path& path, int error) {
        return "kind " + std::to_string(static_cast<int>(kind)) + ", " + path.string() + ", errno " +
               std::to_string(error);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        clearFolder();
        c.setup();

        const std::string report = inChild([&] {
            try {
                c.operation();
            } catch (const IoError& error) {
                return describe(error.kind(), error.path(), error.errorNumber());
            }
            return std::string("no failure (or the setup failed)");
        });

        EXPECT_EQ(report, describe(c.kind, c.path, c.error));
    }
}

}  // namespace
