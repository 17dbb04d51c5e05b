// Exports and saves on the files that players really have: links at vnt.bak
// or vnt.exe, FIFOs and devices, files of other users and groups, extended
// attributes and ACLs, folders that cannot be read or written, long names, a
// game running from the file, two exports racing and an export racing an
// apply. One table of cases per rule.
//
// Every operation runs in a forked child with a deadline, so that one that
// blocks fails instead of hanging; children that must not be root become
// nobody (group nogroup) first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_load.h"
#include "cardata/car_table.h"
#include "cardata/file_layer.h"
#include "cardata/io_error.h"
#include "cardata/tuning.h"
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

constexpr uid_t otherUser = 1234;
constexpr gid_t nogroup = 65534;
constexpr unsigned deadlineSeconds = 30;

const Bytes& game() {
    static const Bytes bytes = testsupport::filler(CarTableEnd + 3000, 81);
    return bytes;
}
const CarTable& table() {
    static const CarTable t = testsupport::patternedTable(82);
    return t;
}
Bytes exported() {
    Bytes bytes = game();
    std::copy_n(tableBytes(table()).begin(), CarTableSize, bytes.begin() + CarTableOffset);
    return bytes;
}

// Runs `operation` in a child, as nobody when asked, and reports its message
// or "succeeded". A child that blocks is ended by the deadline's SIGALRM.
std::string attempt(const std::function<void()>& operation, bool asNobody = false) {
    return inChild([&] {
        ::alarm(deadlineSeconds);
        if (asNobody) {
            if (std::string failed = testsupport::dropPrivileges(); !failed.empty()) return failed;
        }
        try {
            operation();
        } catch (const IoError& error) {
            return std::string(error.what());
        }
        return std::string("succeeded");
    });
}

struct stat entryOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("cannot lstat " + path.string());
    return status;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    const struct stat first = entryOf(a);
    const struct stat second = entryOf(b);
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Owner, group, mode, link count and every extended attribute, as text.
std::string identityOf(const fs::path& path) {
    const struct stat status = entryOf(path);
    std::string text = "owner " + std::to_string(status.st_uid) + ", group " + std::to_string(status.st_gid) +
                       ", mode " + std::to_string(status.st_mode & 07777) + ", links " +
                       std::to_string(status.st_nlink);
    std::vector<char> names(4096);
    const ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < size;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(4096);
        const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        text += ", " + name + "=" + std::string(value.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
    }
    return text;
}

std::string withoutLinks(std::string identity) {
    const std::size_t at = identity.find(", links ");
    const std::size_t end = identity.find(',', at + 1);
    return identity.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

// An access ACL granting otherUser read and write, as the kernel stores it.
std::string aclGrantingOtherUser() {
    std::string acl;
    auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>(value >> (8 * i) & 0xff);
    };
    put(2, 4);  // version
    const std::uint32_t anyone = 0xffffffff;
    const std::uint32_t entries[][3] = {
        {0x01, 6, anyone}, {0x02, 6, otherUser}, {0x04, 4, anyone}, {0x10, 6, anyone}, {0x20, 4, anyone}};
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return acl;
}

bool setAttribute(const fs::path& path, const char* name, const std::string& value) {
    return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

class RealFiles : public testsupport::InScratchFolder {
protected:
    // Open to all, so that nobody's children reach and may write the folder.
    RealFiles() { ::chmod(folder().c_str(), 0777); }
    void clearFolder() {
        ::chmod(".", 0777);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        ::removexattr(".", "system.posix_acl_default");
    }
};

// Rule: never through a link, never a non-regular file; when vnt.bak is the
// game itself the game survives whole. Where the game is reached through the
// name vnt.bak (vnt.exe links to it, or is it), a backup would take the
// game's place: the export is refused before anything changes.
TEST_F(RealFiles, ExportsReplaceVntBakAsANameAndNeverFollowIt) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string message;
        fs::path executable = "vnt.exe";
    };
    const Bytes victim = testsupport::filler(500, 83);
    // vnt.exe becomes a link, and the game is the file vnt.bak names.
    auto gameAtBackup = [](const char* link) {
        return [link] {
            fs::rename("vnt.exe", "vnt.bak");
            fs::create_symlink(link, "vnt.exe");
        };
    };
    const std::vector<Case> cases = {
        {"vnt.exe a link to vnt.bak", gameAtBackup("vnt.bak"), "File access denied"},
        {"vnt.exe a link to vnt.bak through elsewhere/..", gameAtBackup("elsewhere/../vnt.bak"), "File access denied"},
        {"vnt.exe a link to a link to vnt.bak",
         [&] {
             gameAtBackup("elsewhere/hop")();
             fs::create_symlink("../vnt.bak", "elsewhere/hop");
         },
         "File access denied"},
        {"vnt.exe a link to vnt.bak, a link to the game elsewhere",
         [] {
             fs::rename("vnt.exe", "elsewhere/game");
             fs::create_symlink("elsewhere/game", "vnt.bak");
             fs::create_symlink("vnt.bak", "vnt.exe");
         },
         "File access denied"},
        {"vnt.bak itself named as the executable", [] { fs::copy_file("vnt.exe", "vnt.bak"); }, "File access denied",
         "vnt.bak"},
        {"a link to a file elsewhere", [&] { fs::create_symlink("elsewhere/victim", "vnt.bak"); }, "succeeded"},
        {"a dangling link", [] { fs::create_symlink("elsewhere/nothing", "vnt.bak"); }, "succeeded"},
        {"a link to vnt.exe", [] { fs::create_symlink("vnt.exe", "vnt.bak"); }, "succeeded"},
        {"a hard link of vnt.exe", [] { fs::create_hard_link("vnt.exe", "vnt.bak"); }, "succeeded"},
        {"a FIFO", [] { ::mkfifo("vnt.bak", 0666); }, "File access denied"},
        {"a folder", [] { fs::create_directory("vnt.bak"); }, "File access denied"},
    };
    for (const Case& c : cases) {
        for (bool exportAll : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (exportAll ? ", exportAllCars" : ", exportCar"));
            clearFolder();
            fs::create_directory("elsewhere");
            writeFile("elsewhere/victim", victim);
            writeFile("vnt.exe", game());
            c.setup();
            const auto backupBefore = entryOf("vnt.bak");
            const Bytes backupBytes =
                fs::is_regular_file(fs::symlink_status("vnt.bak")) ? readFile("vnt.bak") : Bytes{};

            EXPECT_EQ(attempt([&] {
                          exportAll ? exportAllCars(table(), c.executable) : exportCar(table(), 33, c.executable);
                      }),
                      c.message);

            EXPECT_TRUE(sameBytes(readFile("elsewhere/victim"), victim));
            EXPECT_FALSE(fs::exists("elsewhere/nothing"));
            if (c.message == "succeeded") {
                Bytes expected = game();
                const std::ptrdiff_t from = exportAll ? 0 : 33 * CarRecordSize;
                const std::size_t count = exportAll ? CarTableSize : CarRecordSize;
                std::copy_n(tableBytes(table()).begin() + from, count,
                            expected.begin() + std::ptrdiff_t{CarTableOffset} + from);
                EXPECT_TRUE(sameBytes(readFile("vnt.exe"), expected));
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("vnt.bak")));
                EXPECT_TRUE(sameBytes(readFile("vnt.bak"), game()));
            } else {
                EXPECT_TRUE(sameBytes(readFile("vnt.exe"), game()));
                EXPECT_EQ(entryOf("vnt.bak").st_ino, backupBefore.st_ino);
                if (!backupBytes.empty()) {
                    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), backupBytes));
                }
            }
            EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"elsewhere", "vnt.bak", "vnt.exe"}));
        }
    }
}

// FIFOs (with a reader or without) and devices are refused at once by every
// operation that would open them, and stay what they are.
TEST_F(RealFiles, FifosAndDevicesAreRefusedWithoutBlocking) {
    struct Case {
        const char* what;
        fs::path file;
        std::function<void(const fs::path&)> operation;
    };
    auto saveCar = [](const fs::path& file) { saveCarFile(table(), 3, file); };
    auto saveAll = [](const fs::path& file) { saveAllCarsFile(table(), file); };
    auto loadAll = [](const fs::path& file) {
        CarTable loaded{};
        loadAllCarsFile(loaded, file);
    };
    auto loadCar = [](const fs::path& file) {
        CarTable loaded{};
        loadCarFile(loaded, 3, file);
    };
    auto readOnly = [](const fs::path& file) { io::File::openReadOnly(file); };
    auto inGameFolder = [](const std::function<void()>& operation) {
        return [operation](const fs::path& file) {
            fs::create_symlink(fs::absolute(file), "vnt.exe");
            operation();
        };
    };
    const std::vector<Case> cases = {
        {"saveCarFile to a FIFO", "fifo", saveCar},
        {"saveCarFile to a link to a FIFO", "link-to-fifo", saveCar},
        {"saveAllCarsFile to a link to /dev/null", "link-to-null", saveAll},
        {"loadAllCarsFile of a FIFO", "fifo", loadAll},
        {"loadCarFile of a device", "/dev/zero", loadCar},
        {"the viewer's read of a FIFO", "fifo", readOnly},
        {"the viewer's read of a device", "/dev/zero", readOnly},
        {"exportAllCars into a FIFO", "fifo", inGameFolder([] { exportAllCars(table(), "vnt.exe"); })},
        {"the start-up load of a FIFO", "fifo", inGameFolder([] {
             struct {
                 void carBegins(int) {}
                 void nameByte(int, int, std::uint8_t) {}
             } ignore;
             CarTable loaded{};
             loadCarTable(loaded, ignore, ".");
         })},
    };
    for (bool withReader : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withReader ? ", a reader waiting" : ""));
            clearFolder();
            ASSERT_EQ(::mkfifo("fifo", 0666), 0);
            fs::create_symlink(fs::absolute("fifo"), "link-to-fifo");
            fs::create_symlink("/dev/null", "link-to-null");
            const int reader = withReader ? ::open("fifo", O_RDONLY | O_NONBLOCK) : -1;

            EXPECT_EQ(attempt([&] { c.operation(c.file); }), "File access denied");

            if (reader >= 0) ::close(reader);
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status("fifo")));
            EXPECT_TRUE(fs::is_symlink("link-to-fifo"));
            EXPECT_TRUE(fs::is_character_file("/dev/null"));
            EXPECT_FALSE(fs::exists("vnt.bak"));
        }
    }
}

// Rule: the file keeps what it is. Each file is exported into (as vnt.exe) or
// saved over (as an all-cars file), by root or by nobody.
TEST_F(RealFiles, ExportsAndSavesKeepOwnerGroupModeAttributesAndLinks) {
    struct Case {
        const char* what;
        bool asNobody;
        std::function<bool(const fs::path&)> setup;  // false: not supported here
    };
    const std::vector<Case> cases = {
        {"a group-writable file of another user, written by a group member", true,
         [](const fs::path& file) {
             return ::chown(file.c_str(), otherUser, nogroup) == 0 && ::chmod(file.c_str(), 0664) == 0;
         }},
        {"a file of the user in a group the user is not in", true,
         [](const fs::path& file) { return ::chown(file.c_str(), 65534, 0) == 0 && ::chmod(file.c_str(), 0640) == 0; }},
        {"a set-user-ID file of another user", false,
         [](const fs::path& file) {
             return ::chown(file.c_str(), otherUser, nogroup) == 0 && ::chmod(file.c_str(), 04750) == 0;
         }},
        {"a file with extended attributes and an ACL", false,
         [](const fs::path& file) {
             return setAttribute(file, "user.origin", "installer") &&
                    setAttribute(file, "system.posix_acl_access", aclGrantingOtherUser());
         }},
        {"a file without an ACL in a folder whose default ACL new files inherit", false,
         [](const fs::path&) { return setAttribute(".", "system.posix_acl_default", aclGrantingOtherUser()); }},
        {"a file with a second hard link", false,
         [](const fs::path& file) {
             fs::create_hard_link(file, "second-name");
             return true;
         }},
        // Written in place, so vnt.bak is a new copy: it must not be readable
        // by all under the usual umask of 022.
        {"a private file with a second hard link", false,
         [](const fs::path& file) {
             fs::create_hard_link(file, "second-name");
             return ::chmod(file.c_str(), 0600) == 0;
         }},
        {"a private group-writable file of another user with a second hard link, written by a group member", true,
         [](const fs::path& file) {
             fs::create_hard_link(file, "second-name");
             return ::chown(file.c_str(), otherUser, nogroup) == 0 && ::chmod(file.c_str(), 0660) == 0;
         }},
    };
    const Bytes oldFile = testsupport::filler(7000, 84);
    for (const Case& c : cases) {
        // An export over an earlier backup of the exporter's own rewrites
        // that file as the new executable: it must take on the game's
        // identity and lose its own (its mode, a stray attribute).
        for (const char* how : {"saveAllCarsFile", "exportAllCars", "exportAllCars over an earlier backup"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + how);
            const bool exporting = std::string(how) != "saveAllCarsFile";
            clearFolder();
            const fs::path file = exporting ? "vnt.exe" : "cars.acf";
            writeFile(file, exporting ? game() : oldFile);
            if (std::string(how).ends_with("backup")) {
                writeFile("vnt.bak", testsupport::filler(300, 89));
                const uid_t exporter = c.asNobody ? 65534 : 0;
                ASSERT_EQ(::chown("vnt.bak", exporter, exporter == 0 ? 0 : nogroup), 0);
                ASSERT_EQ(::chmod("vnt.bak", 0600), 0);
                ASSERT_TRUE(setAttribute("vnt.bak", "user.stale", "earlier backup"));
            }
            if (!c.setup(file)) {
                ADD_FAILURE() << "cannot set up: " << std::strerror(errno);
                continue;
            }
            const std::string before = identityOf(file);

            EXPECT_EQ(
                attempt([&] { exporting ? exportAllCars(table(), file) : saveAllCarsFile(table(), file); }, c.asNobody),
                "succeeded");

            EXPECT_EQ(identityOf(file), before);
            EXPECT_TRUE(sameBytes(readFile(file), exporting ? exported() : bytesOf(table())));
            if (fs::exists("second-name")) {
                EXPECT_TRUE(sameFile(file, "second-name"));
            }
            if (exporting) {
                EXPECT_TRUE(sameBytes(readFile("vnt.bak"), game()));
                // A backup is as private as the game, and has its identity
                // where the exporter may give it.
                const mode_t gameMode = entryOf(file).st_mode & 07777;
                EXPECT_EQ(entryOf("vnt.bak").st_mode & 07777 & ~gameMode, 0u) << "vnt.bak is wider than the game";
                if (!c.asNobody) {
                    EXPECT_EQ(withoutLinks(identityOf("vnt.bak")), withoutLinks(before));
                }
            }
        }
    }
}

// Rules: reports match what happened, and nothing is left behind, in folders
// that cannot be read or written. A folder that takes no new file gets its
// exports and saves written in place, as long as vnt.bak can be written
// without following a link or reaching the game.
TEST_F(RealFiles, FoldersThatCannotBeReadOrWritten) {
    struct Case {
        const char* what;
        mode_t folderMode;
        std::function<void()> setup;
        std::string message;
    };
    const Bytes oldBackup = testsupport::filler(300, 85);
    const std::vector<Case> cases = {
        {"a folder that cannot be read", 0333, [&] { writeFile("vnt.bak", oldBackup); }, "succeeded"},
        {"a folder that cannot be read, no backup yet", 0333, [] {}, "succeeded"},
        {"a read-only folder with a writable backup", 0555, [&] { writeFile("vnt.bak", oldBackup); }, "succeeded"},
        {"a writable folder whose backup cannot be opened", 0777,
         [&] {
             writeFile("vnt.bak", oldBackup);
             ASSERT_EQ(::chmod("vnt.bak", 0200), 0);
         },
         "succeeded"},
        {"a read-only folder without a backup", 0555, [] {}, "File access denied"},
        {"a read-only folder whose backup is a link", 0555,
         [&] {
             writeFile("victim", oldBackup);
             fs::create_symlink("victim", "vnt.bak");
         },
         "File access denied"},
        {"a read-only folder whose backup is the game", 0555, [] { fs::create_hard_link("vnt.exe", "vnt.bak"); },
         "File access denied"},
    };
    const Bytes oldSave = testsupport::filler(7000, 86);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearFolder();
        writeFile("vnt.exe", game());
        writeFile("cars.acf", oldSave);
        c.setup();
        // nobody's own files, so that only the folder decides how they are written.
        for (const auto& entry : fs::directory_iterator("."))
            ASSERT_EQ(::fchownat(AT_FDCWD, entry.path().c_str(), 65534, nogroup, AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(::chmod(".", c.folderMode), 0);
        std::vector<std::string> names = testsupport::listFolder(".");
        const Bytes victimBefore = fs::exists("victim") ? readFile("victim") : Bytes{};

        EXPECT_EQ(attempt([] { exportAllCars(table(), "vnt.exe"); }, true), c.message);
        EXPECT_EQ(attempt([] { saveAllCarsFile(table(), "cars.acf"); }, true), "succeeded");

        ASSERT_EQ(::chmod(".", 0777), 0);
        EXPECT_TRUE(sameBytes(readFile("cars.acf"), bytesOf(table())));
        const bool exportedNow = c.message == "succeeded";
        EXPECT_TRUE(sameBytes(readFile("vnt.exe"), exportedNow ? exported() : game()));
        if (exportedNow) {
            EXPECT_TRUE(sameBytes(readFile("vnt.bak"), game()));
        }
        if (fs::exists("victim")) {
            EXPECT_TRUE(sameBytes(readFile("victim"), victimBefore));
        }
        if (exportedNow && std::find(names.begin(), names.end(), "vnt.bak") == names.end()) {
            names.emplace_back("vnt.bak");
            std::sort(names.begin(), names.end());
        }
        EXPECT_EQ(testsupport::listFolder("."), names);
    }
}

// Temporary names are short: a save under the longest name the file system
// takes works, in a new file and over an old one.
TEST_F(RealFiles, LongestNamesCanBeSaved) {
    for (std::size_t length : {244u, 255u}) {
        const std::string name(length, 'n');
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(length) + " bytes, round " + std::to_string(round));
            EXPECT_EQ(attempt([&] { saveAllCarsFile(table(), name); }), "succeeded");
            EXPECT_TRUE(sameBytes(readFile(name), bytesOf(table())));
        }
        fs::remove(name);
        EXPECT_TRUE(testsupport::listFolder(".").empty());
    }
}

// Rule: exports of one folder take turns, and the rebuild reads the game, not
// the backup. Two processes export different tables into the same game over
// and over; the game and its backup must be whole after every round.
TEST_F(RealFiles, TwoProcessesExportingAtOnceLeaveWholeFiles) {
    const CarTable tables[2] = {testsupport::patternedTable(87), testsupport::patternedTable(88)};
    auto withTable = [](const CarTable& t) {
        Bytes bytes = game();
        std::copy_n(tableBytes(t).begin(), CarTableSize, bytes.begin() + CarTableOffset);
        return bytes;
    };
    const Bytes results[2] = {withTable(tables[0]), withTable(tables[1])};
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "written in place" : "replaced");
        clearFolder();
        writeFile("vnt.exe", game());
        if (linked) fs::create_hard_link("vnt.exe", "second-name");
        constexpr int rounds = 40;
        std::string reports[2];
        std::vector<pid_t> racers;
        int channels[2][2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(::pipe(channels[i]), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(channels[i][0]);
                std::string report = "ok";
                try {
                    for (int round = 0; round < rounds; ++round) exportAllCars(tables[i], "vnt.exe");
                } catch (const IoError& error) {
                    report = error.what();
                }
                [[maybe_unused]] ssize_t written = ::write(channels[i][1], report.data(), report.size());
                ::_exit(0);
            }
            ::close(channels[i][1]);
            racers.push_back(pid);
        }
        for (int i = 0; i < 2; ++i) {
            char buffer[256];
            for (ssize_t n; (n = ::read(channels[i][0], buffer, sizeof buffer)) > 0;)
                reports[i].append(buffer, static_cast<std::size_t>(n));
            ::close(channels[i][0]);
            int status = 0;
            ::waitpid(racers[i], &status, 0);
            EXPECT_EQ(reports[i], "ok");
        }
        const Bytes exe = readFile("vnt.exe");
        const Bytes backup = readFile("vnt.bak");
        EXPECT_TRUE(exe == results[0] || exe == results[1]) << "vnt.exe is not whole";
        EXPECT_TRUE(backup == results[0] || backup == results[1]) << "vnt.bak is not a whole earlier export";
        if (linked) {
            EXPECT_TRUE(sameFile("vnt.exe", "second-name"));
        }
        EXPECT_EQ(testsupport::listFolder(".").size(), linked ? 3u : 2u);
    }
}

// A vnt.bak that a native program runs from cannot be opened for writing,
// but its name can be given to the new backup; the program runs on.
TEST_F(RealFiles, ABackupAProgramRunsFromIsReplacedByName) {
    writeFile("vnt.exe", game());
    fs::copy_file("/bin/sleep", "vnt.bak");
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::execl("./vnt.bak", "vnt.bak", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path runningFrom = "/proc/" + std::to_string(running) + "/exe";
    std::error_code notYet;
    int status = 0;
    while (fs::read_symlink(runningFrom, notYet).filename() != "vnt.bak") {
        ASSERT_EQ(::waitpid(running, &status, WNOHANG), 0) << "vnt.bak could not be run";
        ::sched_yield();
    }

    EXPECT_EQ(attempt([] { exportAllCars(table(), "vnt.exe"); }), "succeeded");

    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), exported()));
    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), game()));
    EXPECT_EQ(::waitpid(running, &status, WNOHANG), 0) << "the program ended";
    ::kill(running, SIGKILL);
    ::waitpid(running, &status, 0);
}

// A second export waits while another process holds the game's export lock,
// taken through another name of the game in another folder, and finishes
// once it is released.
TEST_F(RealFiles, AnExportWaitsForTheGamesLockThroughAnyName) {
    writeFile("vnt.exe", game());
    fs::create_directory("other");
    fs::create_symlink("../vnt.exe", "other/vnt.exe");
    io::File holder = io::File::openExisting("other/vnt.exe");
    holder.lockForExport();
    const pid_t exporter = ::fork();
    ASSERT_GE(exporter, 0);
    if (exporter == 0) {
        ::alarm(deadlineSeconds);
        holder.close();  // the lock belongs to the open file, which this copy shares
        try {
            exportAllCars(table(), "vnt.exe");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    // However long we look, the export cannot get past the lock.
    ::usleep(300000);
    int status = 0;
    EXPECT_EQ(::waitpid(exporter, &status, WNOHANG), 0) << "the export ran while the game was locked";
    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), game()));
    holder.close();
    ASSERT_EQ(::waitpid(exporter, &status, 0), exporter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), exported()));
}

// Whether the system is breaking a lease on `file` for someone who opens it
// (the opener waits meanwhile), by the system's list of locks.
bool leaseBeingBroken(const fs::path& file) {
    const std::string inode = ":" + std::to_string(entryOf(file).st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("LEASE") != std::string::npos && line.find("BREAKING") != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    return false;
}

int signalsSeen = 0;
void countSignal(int) { ++signalsSeen; }

// Another program's lease (a file server's, say) is waited for, with opens
// that never block: a FIFO put in the file's place meanwhile is refused at
// once rather than waited on.
TEST_F(RealFiles, AFileUnderALeaseIsWaitedForWithoutBlocking) {
    for (bool swappedForFifo : {false, true}) {
        SCOPED_TRACE(swappedForFifo ? "swapped for a FIFO while leased" : "released");
        writeFile("vnt.exe", game());
        const int held = ::open("vnt.exe", O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::fcntl(held, F_SETSIG, SIGURG), 0);
        ASSERT_EQ(::fcntl(held, F_SETLEASE, F_WRLCK), 0);
        const pid_t reader = ::fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            ::alarm(deadlineSeconds);
            try {
                ::_exit(readCars("vnt.exe").kind == CarFileKind::gameExecutable ? 0 : 1);
            } catch (const IoError& error) {
                ::_exit(error.kind() == IoFailure::accessDenied ? 3 : 2);
            }
        }
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(reader, &status, WNOHANG)) == 0 && !leaseBeingBroken("vnt.exe")) ::sched_yield();
        EXPECT_EQ(ended, 0) << "the reader ended instead of waiting for the lease";
        if (swappedForFifo) {
            fs::rename("vnt.exe", "moved.exe");
            ASSERT_EQ(::mkfifo("vnt.exe", 0600), 0);
        }
        ::fcntl(held, F_SETLEASE, F_UNLCK);
        ::close(held);
        if (ended == 0) {
            ASSERT_EQ(::waitpid(reader, &status, 0), reader);
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), swappedForFifo ? 3 : 0);
        fs::remove("vnt.exe");
        fs::remove("moved.exe");
    }
}

// A game running from vnt.exe, as a compatibility layer runs it: a child that
// keeps the file open and mapped privately, and on each question tells
// whether its mapping and its reads still show the bytes it started with.
class RunningGame {
public:
    explicit RunningGame(const char* file = "vnt.exe") : file_(file) {
        if (::pipe(ask_) != 0 || ::pipe(answer_) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) runGame();
        ::close(ask_[0]);
        ::close(answer_[1]);
        if (look() != "started") throw std::runtime_error("the game did not start");
    }
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;
    ~RunningGame() {
        ::close(ask_[1]);
        ::close(answer_[0]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // "mapped ok, read ok" while the game sees its own bytes.
    std::string look() {
        if (ask_[1] >= 0 && ::write(ask_[1], "?", 1) != 1) return "cannot ask";
        std::string text;
        char c;
        while (::read(answer_[0], &c, 1) == 1 && c != '\n') text += c;
        return text;
    }

private:
    [[noreturn]] void runGame() {
        ::alarm(deadlineSeconds);
        ::close(ask_[1]);
        ::close(answer_[0]);
        const Bytes& original = game();
        const int fd = ::open(file_, O_RDONLY | O_CLOEXEC);
        void* mapped = fd < 0 ? MAP_FAILED : ::mmap(nullptr, original.size(), PROT_READ, MAP_PRIVATE, fd, 0);
        auto tell = [this](const std::string& text) {
            const std::string line = text + '\n';
            if (::write(answer_[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
        };
        char c;
        if (::read(ask_[0], &c, 1) != 1) ::_exit(1);
        tell(mapped == MAP_FAILED ? std::string("cannot map: ") + std::strerror(errno) : "started");
        while (::read(ask_[0], &c, 1) == 1) {
            Bytes read(original.size() + 1);
            const ssize_t got = ::pread(fd, read.data(), read.size(), 0);
            read.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            const bool mapOk = std::memcmp(mapped, original.data(), original.size()) == 0;
            tell(std::string("mapped ") + (mapOk ? "ok" : "changed") + ", read " +
                 (read == original ? "ok" : "changed"));
        }
        ::_exit(0);
    }

    const char* file_;
    int ask_[2] = {-1, -1};
    int answer_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Whether a file is held elsewhere is asked without this process being told
// anything: a handler of the lease's signal, also one a worker thread runs
// beside, is never called, however often others open the file meanwhile.
TEST_F(RealFiles, AskingWhetherAFileIsHeldCallsNoHandlerOfOurs) {
    writeFile("vnt.bak", game());
    struct sigaction handler {};
    handler.sa_handler = countSignal;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGURG, &handler, &before), 0);
    signalsSeen = 0;
    const pid_t opener = ::fork();
    ASSERT_GE(opener, 0);
    if (opener == 0) {
        ::alarm(deadlineSeconds);
        for (;;) {
            const int fd = ::open("vnt.bak", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    io::File backup = io::File::openExisting("vnt.bak");
    std::atomic<int> free{0};
    std::thread worker([&] {
        for (int round = 0; round < 200; ++round) free += io::isOpenElsewhere(backup) ? 0 : 1;
    });
    for (int round = 0; round < 200; ++round) free += io::isOpenElsewhere(backup) ? 0 : 1;
    worker.join();
    ::kill(opener, SIGKILL);
    ::waitpid(opener, nullptr, 0);
    ::sigaction(SIGURG, &before, nullptr);
    EXPECT_EQ(signalsSeen, 0);
    EXPECT_GT(free.load(), 0) << "the file was never seen free between the opener's opens";

    // Held open or mapped by a running program, it is held.
    RunningGame running("vnt.bak");
    EXPECT_TRUE(io::isOpenElsewhere(backup));
}

// Rule: no export or apply writes into a file that a running game still
// holds. Each writes a new vnt.exe, the earlier backup (the game's own file
// after the first) included, three times in a row; the game keeps seeing its
// own bytes while vnt.exe takes every change.
TEST_F(RealFiles, ARunningGameKeepsItsBytes) {
    for (bool applying : {false, true}) {
        SCOPED_TRACE(applying ? "applyTuningToFile, as vantorra-cars apply writes" : "exports");
        clearFolder();
        writeFile("vnt.exe", game());
        RunningGame running;
        CarTable now = testsupport::tableOf(std::span(game()).subspan(CarTableOffset, CarTableSize));
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            CarTable next = now;
            writeField(record(next, round), CarField::horsePower, 300 + round);
            if (applying) {
                const Tuning tuning =
                    makeTuning({CarFileKind::gameExecutable, now}, {CarFileKind::gameExecutable, next});
                EXPECT_TRUE(applyTuningToFile(tuning, "vnt.exe", false, false).written);
            } else if (round == 1) {
                exportCar(next, round, "vnt.exe");
            } else {
                exportAllCars(next, "vnt.exe");
            }
            now = next;

            EXPECT_EQ(running.look(), "mapped ok, read ok");
            Bytes expected = game();
            std::copy_n(tableBytes(now).begin(), CarTableSize, expected.begin() + CarTableOffset);
            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), expected));
        }
        EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
    }
}

// A child that waits for the start signal (the pipe `start` closing), runs
// `body` and hands back its report.
struct Racer {
    pid_t pid;
    int report;
};

Racer startRacer(const int (&start)[2], const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::alarm(deadlineSeconds);
        ::close(channel[0]);
        ::close(start[1]);
        char c;
        [[maybe_unused]] const ssize_t none = ::read(start[0], &c, 1);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = error.what();
        }
        [[maybe_unused]] const ssize_t written = ::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    return {pid, channel[0]};
}

std::string reportOf(Racer racer) {
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(racer.report, buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(racer.report);
    int status = 0;
    ::waitpid(racer.pid, &status, 0);
    return report;
}

// Rule: one lock, one fresh read. An export of one car (told what it expects
// to find) and an apply start together, in two processes, round after round.
// Changing different cars, both changes are kept; changing one field, one of
// them writes and the other reports the conflict and writes nothing.
TEST_F(RealFiles, AnExportAndAnApplyAtOnceKeepBothChangesOrReportTheConflict) {
    const CarTable original = testsupport::tableOf(std::span(game()).subspan(CarTableOffset, CarTableSize));
    CarTable applied = original;
    writeField(record(applied, 0), CarField::horsePower, 300);
    const Tuning tuning = makeTuning({CarFileKind::gameExecutable, original}, {CarFileKind::gameExecutable, applied});
    auto withTable = [](const CarTable& t) {
        Bytes bytes = game();
        std::copy_n(tableBytes(t).begin(), CarTableSize, bytes.begin() + CarTableOffset);
        return bytes;
    };
    for (int exportedCar : {7, 0}) {
        SCOPED_TRACE("the export writes car " + std::to_string(exportedCar));
        CarTable exported = original;
        writeField(record(exported, exportedCar), CarField::horsePower, 400);
        CarTable both = applied;
        record(both, 7) = record(exported, 7);
        constexpr int rounds = 30;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            clearFolder();
            writeFile("vnt.exe", game());
            int start[2];
            ASSERT_EQ(::pipe(start), 0);
            const Racer exporter = startRacer(start, [&] {
                return std::string(exportCar(exported, exportedCar, original, "vnt.exe") ? "conflict" : "written");
            });
            const Racer applier = startRacer(start, [&] {
                const AppliedTuning result = applyTuningToFile(tuning, "vnt.exe", false, false);
                return std::string(result.written ? "written" : result.check.conflicts.empty() ? "?" : "conflict");
            });
            ::close(start[0]);
            ::close(start[1]);
            const std::string exportReport = reportOf(exporter);
            const std::string applyReport = reportOf(applier);

            const Bytes exe = readFile("vnt.exe");
            if (exportedCar != 0) {
                EXPECT_EQ(exportReport, "written");
                EXPECT_EQ(applyReport, "written");
                EXPECT_TRUE(sameBytes(exe, withTable(both)));
            } else if (exportReport == "written") {
                EXPECT_EQ(applyReport, "conflict");
                EXPECT_TRUE(sameBytes(exe, withTable(exported)));
            } else {
                EXPECT_EQ(exportReport, "conflict");
                EXPECT_EQ(applyReport, "written");
                EXPECT_TRUE(sameBytes(exe, withTable(applied)));
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
