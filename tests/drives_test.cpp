// Every way of writing on every file system a game is kept on: drives made
// and mounted for the test (mounted_drive.h), with exports, the checked
// exports, vantorra-cars apply and saves run on each; exports killed at their
// file calls on each, and in a folder that cannot be read; two exports of one
// game through two folders at once; exports through two spellings of the
// game's name, and through its hard links in two folders, in turn and at
// once; and saves from two PID namespaces into one folder at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_load.h"
#include "cardata/car_table.h"
#include "cardata/file_io.h"
#include "cardata/io_error.h"
#include "cardata/temporaries.h"
#include "mounted_drive.h"
#include "test_support.h"
#include "traced_child.h"

namespace {

using namespace cardata;
using namespace testsupport;

// The game ends a little after the table, so that bytes are copied on both
// sides of it.
constexpr std::size_t gameSize = CarTableEnd + 1000;
constexpr int exportedCar = 20;

Bytes gameWith(const CarTable& table) {
    Bytes game = filler(gameSize, 7);
    std::ranges::copy(tableBytes(table), game.begin() + CarTableOffset);
    return game;
}

CarTable withCar(CarTable table, const CarTable& from, int car) {
    std::ranges::copy(recordBytes(from, car), recordBytes(table, car).begin());
    return table;
}

// The folder's names, without the ones a FUSE driver gives a file that is
// removed while still open (.fuse_hidden*), which it drops once the file is
// closed.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names = listFolder(folder);
    std::erase_if(names, [](const std::string& name) { return name.starts_with(".fuse_hidden"); });
    return names;
}

bool isTemporary(const std::string& name) { return name.starts_with(".vantorra-") && name.ends_with(".tmp"); }

// Makes what a killed writer left look left long ago, as the next export
// after a kill some minutes back finds it.
void ageTemporaries(const fs::path& folder) {
    for (const std::string& name : namesIn(folder))
        if (isTemporary(name)) ageFile(folder / name);
}

std::string describe(const std::function<void()>& operation) {
    try {
        operation();
        return "";
    } catch (const IoError& error) {
        return error.path().string() + ": " + error.what();
    }
}

}  // namespace

namespace testsupport {
void PrintTo(const DriveKind& kind, std::ostream* out) { *out << kind.name; }
}  // namespace testsupport

namespace {

std::string driveName(const ::testing::TestParamInfo<DriveKind>& info) {
    std::string name = info.param.name;
    std::ranges::replace(name, '-', '_');
    return name;
}

// The built vantorra-cars with its output in files; its exit status and what
// it wrote to standard error.
struct Outcome {
    int status;
    std::string err;
};

Outcome runVantorraCars(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    const int status = runWithOutputIn(VANTORRA_CARS, args, out, err);
    if (status < 0 && !fs::exists(err)) return {-1, "cannot run vantorra-cars"};
    const Bytes text = readFile(err);
    return {status, std::string(text.begin(), text.end())};
}

class OnEachDrive : public ::testing::TestWithParam<DriveKind> {
protected:
    void SetUp() override {
        drive_ = std::make_unique<MountedDrive>(GetParam());
        if (!drive_->mounted()) GTEST_SKIP() << drive_->why();
    }

    // A new folder on the drive.
    fs::path folderOnDrive(const std::string& name) const {
        fs::path folder = drive_->root() / name;
        fs::create_directory(folder);
        return folder;
    }

    std::unique_ptr<MountedDrive> drive_;
    TempFolder scratch_;  // beside the drive, for files that are no part of what is tested
};

// Files by name, with their bytes: what a folder holds before and after.
using Files = std::vector<std::pair<std::string, Bytes>>;

struct WriteCase {
    std::string what;
    Files before;
    // The way of writing the operation reports, where it reports one.
    std::function<std::optional<io::WayTaken>(const fs::path& folder)> operation;
    std::optional<io::WayTaken> way;
    Files after;  // every name in the folder afterwards, so a leftover shows
};

// The drives that give a file further names: all but FAT and exFAT.
bool hasHardLinks(const DriveKind& kind) { return kind.name.find("fat") == std::string::npos; }
// The drives that find a name in any case: FAT and exFAT.
bool ignoresCase(const DriveKind& kind) { return !hasHardLinks(kind); }

// The drives that may keep a lock and cached bytes for each name of a file
// (FUSE: ntfs-3g gives each hard link a file of its own to the kernel).
bool keepsALockPerName(const DriveKind& kind) {
    return kind.mounter == Mounter::fuse || kind.mounter == Mounter::bindfs;
}

// A load's listener that keeps nothing it is told.
struct NoListener {
    void carBegins(int) {}
    void nameByte(int, int, std::uint8_t) {}
};

// Each case in a folder of its own on the drive: the files it starts with,
// the operation and the way it took, and then every file of the folder, bytes
// and length.
TEST_P(OnEachDrive, EveryWayOfWriting) {
    const CarTable a = patternedTable(1), b = patternedTable(2), c = patternedTable(3);
    const Bytes earlier = gameWith(patternedTable(4));
    const Bytes longerFile = filler(7000, 5);
    const Bytes gameA = gameWith(a), gameB = gameWith(b);
    const Bytes gameCarOfB = gameWith(withCar(a, b, exportedCar));

    // apply's tuning is made by the program itself, from a table and the
    // same with some fields changed.
    const CarTable known = knownTable();
    CarTable tuned = known;
    writeField(record(tuned, 5), CarField::horsePower, 999);
    writeField(record(tuned, 9), CarField::mass, 1500);
    const Bytes gameKnown = gameWith(known), gameTuned = gameWith(tuned);
    const fs::path tuning = scratch_.path() / "tuning.json";
    writeFile(scratch_.path() / "known.acf", tableBytes(known));
    writeFile(scratch_.path() / "tuned.acf", tableBytes(tuned));
    const Outcome made =
        runVantorraCars({"diff", scratch_.path() / "known.acf", scratch_.path() / "tuned.acf", "--tuning"}, tuning,
                        scratch_.path() / "stderr");
    ASSERT_EQ(made.status, 1) << made.err;  // the files differ
    auto applyTo = [&](const fs::path& game, bool reverse) -> std::optional<io::WayTaken> {
        std::vector<std::string> args = {"apply", tuning, game};
        if (reverse) args.emplace_back("--reverse");
        const Outcome result = runVantorraCars(args, scratch_.path() / "stdout", scratch_.path() / "stderr");
        EXPECT_EQ(result.status, 0) << result.err;
        return std::nullopt;  // the program does not say
    };
    auto apply = [&](const fs::path& folder, bool reverse) { return applyTo(folder / "vnt.exe", reverse); };
    // An export replaces the game; the old one is vnt.bak by a further name
    // where the drive has them, else as a copy. A save replaces its file.
    const io::WayTaken exported =
        hasHardLinks(GetParam()) ? io::WayTaken::replacedBackupLinked : io::WayTaken::replacedBackupCopied;
    const io::WayTaken saved = io::WayTaken::replaced;
    const std::optional<io::WayTaken> none;

    std::vector<WriteCase> cases = {
        {"export all, no vnt.bak yet",
         {{"vnt.exe", gameA}},
         [&](const fs::path& f) { return exportAllCars(b, f / "vnt.exe"); },
         exported,
         {{"vnt.bak", gameA}, {"vnt.exe", gameB}}},
        {"export all over an earlier vnt.bak",
         {{"vnt.bak", earlier}, {"vnt.exe", gameA}},
         [&](const fs::path& f) { return exportAllCars(b, f / "vnt.exe"); },
         exported,
         {{"vnt.bak", gameA}, {"vnt.exe", gameB}}},
        {"export car, no vnt.bak yet",
         {{"vnt.exe", gameA}},
         [&](const fs::path& f) { return exportCar(b, exportedCar, f / "vnt.exe"); },
         exported,
         {{"vnt.bak", gameA}, {"vnt.exe", gameCarOfB}}},
        {"export car over an earlier vnt.bak",
         {{"vnt.bak", earlier}, {"vnt.exe", gameA}},
         [&](const fs::path& f) { return exportCar(b, exportedCar, f / "vnt.exe"); },
         exported,
         {{"vnt.bak", gameA}, {"vnt.exe", gameCarOfB}}},
        {"a first export, then a later one over its vnt.bak",
         {{"vnt.exe", gameA}},
         [&](const fs::path& f) {
             exportAllCars(b, f / "vnt.exe");
             return exportAllCars(c, f / "vnt.exe");
         },
         exported,
         {{"vnt.bak", gameB}, {"vnt.exe", gameWith(c)}}},
        {"checked export all",
         {{"vnt.exe", gameA}},
         [&](const fs::path& f) {
             EXPECT_EQ(exportAllCars(b, a, f / "vnt.exe"), std::nullopt);
             return none;
         },
         none,
         {{"vnt.bak", gameA}, {"vnt.exe", gameB}}},
        {"checked export car",
         {{"vnt.bak", earlier}, {"vnt.exe", gameA}},
         [&](const fs::path& f) {
             EXPECT_EQ(exportCar(b, exportedCar, a, f / "vnt.exe"), std::nullopt);
             return none;
         },
         none,
         {{"vnt.bak", gameA}, {"vnt.exe", gameCarOfB}}},
        {"checked export all finding another table writes nothing",
         {{"vnt.exe", gameA}},
         [&](const fs::path& f) {
             const std::optional<CarTable> found = exportAllCars(b, c, f / "vnt.exe");
             EXPECT_TRUE(found && sameBytes(bytesOf(*found), bytesOf(a)));
             return none;
         },
         none,
         {{"vnt.exe", gameA}}},
        {"vantorra-cars apply",
         {{"vnt.exe", gameKnown}},
         [&](const fs::path& f) { return apply(f, false); },
         none,
         {{"vnt.bak", gameKnown}, {"vnt.exe", gameTuned}}},
        {"vantorra-cars apply --reverse",
         {{"vnt.bak", earlier}, {"vnt.exe", gameTuned}},
         [&](const fs::path& f) { return apply(f, true); },
         none,
         {{"vnt.bak", gameTuned}, {"vnt.exe", gameKnown}}},
        {"save a new car file",
         {},
         [&](const fs::path& f) { return saveCarFile(b, exportedCar, f / "car.c20"); },
         saved,
         {{"car.c20", bytesOf(recordBytes(b, exportedCar))}}},
        {"save a car file over a longer one",
         {{"car.c20", longerFile}},
         [&](const fs::path& f) { return saveCarFile(b, exportedCar, f / "car.c20"); },
         saved,
         {{"car.c20", bytesOf(recordBytes(b, exportedCar))}}},
        {"save a new all-cars file",
         {},
         [&](const fs::path& f) { return saveAllCarsFile(b, f / "cars.acf"); },
         saved,
         {{"cars.acf", bytesOf(b)}}},
        {"save an all-cars file over a longer one",
         {{"cars.acf", longerFile}},
         [&](const fs::path& f) { return saveAllCarsFile(b, f / "cars.acf"); },
         saved,
         {{"cars.acf", bytesOf(b)}}},
        {"save an all-cars file twice",
         {},
         [&](const fs::path& f) {
             saveAllCarsFile(a, f / "cars.acf");
             return saveAllCarsFile(b, f / "cars.acf");
         },
         saved,
         {{"cars.acf", bytesOf(b)}}},
    };
    // A file with a second name keeps it: both names show what was written.
    // Where the drive may keep a lock for each name, exports through two
    // names could undo each other: such a game is not exported.
    if (hasHardLinks(GetParam()) && keepsALockPerName(GetParam())) {
        cases.push_back({"export refused where the game has a second name",
                         {{"vnt.exe", gameA}},
                         [&](const fs::path& f) {
                             fs::create_hard_link(f / "vnt.exe", f / "second.exe");
                             EXPECT_EQ(describe([&] { exportAllCars(b, f / "vnt.exe"); }),
                                       (f / "vnt.exe").string() + ": " + IoError::moreThanOneName("").what());
                             return none;
                         },
                         none,
                         {{"second.exe", gameA}, {"vnt.exe", gameA}}});
    }
    if (hasHardLinks(GetParam()) && !keepsALockPerName(GetParam())) {
        cases.push_back({"export into a game with a second name",
                         {{"vnt.exe", gameA}},
                         [&](const fs::path& f) {
                             fs::create_hard_link(f / "vnt.exe", f / "second.exe");
                             return exportAllCars(b, f / "vnt.exe");
                         },
                         io::WayTaken::writtenInPlace,
                         {{"second.exe", gameB}, {"vnt.bak", gameA}, {"vnt.exe", gameB}}});
    }
    if (hasHardLinks(GetParam())) {
        cases.push_back({"save a file with a second name",
                         {{"cars.acf", longerFile}},
                         [&](const fs::path& f) {
                             fs::create_hard_link(f / "cars.acf", f / "second.acf");
                             return saveAllCarsFile(b, f / "cars.acf");
                         },
                         io::WayTaken::writtenInPlace,
                         {{"cars.acf", bytesOf(b)}, {"second.acf", bytesOf(b)}}});
    }
    // Where the drive finds a name in any case, exports, applies, the editor's
    // load and the tool's reads open the game by the name the drive stores,
    // whatever spelling they are given, so each reads what the one before
    // wrote through another, and the game keeps its name.
    if (ignoresCase(GetParam())) {
        cases.push_back({"vantorra-cars apply through VNT.EXE, then apply --reverse through vnt.exe",
                         {{"vnt.exe", gameKnown}},
                         [&](const fs::path& f) {
                             applyTo(f / "VNT.EXE", false);
                             return applyTo(f / "vnt.exe", true);
                         },
                         none,
                         {{"vnt.bak", gameTuned}, {"vnt.exe", gameKnown}}});
        cases.push_back({"vantorra-cars apply through vnt.exe, then apply --reverse through Vnt.Exe",
                         {{"VNT.EXE", gameKnown}},
                         [&](const fs::path& f) {
                             applyTo(f / "vnt.exe", false);
                             return applyTo(f / "Vnt.Exe", true);
                         },
                         none,
                         {{"VNT.EXE", gameKnown}, {"vnt.bak", gameTuned}}});
        cases.push_back({"the editor's load after an export through another spelling",
                         {{"VNT.EXE", gameA}},
                         [&](const fs::path& f) {
                             CarTable loaded;
                             NoListener listener;
                             loadCarTable(loaded, listener, f);
                             exportAllCars(b, f / "Vnt.Exe");
                             loadCarTable(loaded, listener, f);
                             EXPECT_TRUE(sameBytes(bytesOf(loaded), bytesOf(b))) << "the load read stale bytes";
                             return none;
                         },
                         none,
                         {{"VNT.EXE", gameB}, {"vnt.bak", gameA}}});
        cases.push_back({"vantorra-cars diff after an export through another spelling",
                         {{"VNT.EXE", gameA}},
                         [&](const fs::path& f) {
                             writeFile(scratch_.path() / "b.acf", tableBytes(b));
                             auto differs = [&] {
                                 return runVantorraCars({"diff", f / "vnt.exe", scratch_.path() / "b.acf"},
                                                        scratch_.path() / "stdout", scratch_.path() / "stderr");
                             };
                             EXPECT_EQ(differs().status, 1);
                             exportAllCars(b, f / "Vnt.Exe");
                             const Outcome after = differs();
                             EXPECT_EQ(after.status, 0) << "diff read stale bytes: " << after.err;
                             return none;
                         },
                         none,
                         {{"VNT.EXE", gameB}, {"vnt.bak", gameA}}});
    }
    int number = 0;
    for (const WriteCase& test : cases) {
        SCOPED_TRACE(test.what);
        const fs::path folder = folderOnDrive("case" + std::to_string(number++));
        for (const auto& [name, bytes] : test.before) writeFile(folder / name, bytes);
        std::optional<io::WayTaken> way;
        EXPECT_EQ(describe([&] { way = test.operation(folder); }), "");
        EXPECT_EQ(way, test.way);
        std::vector<std::string> expectedNames;
        for (const auto& [name, bytes] : test.after) {
            expectedNames.push_back(name);
            if (fs::exists(folder / name)) {
                EXPECT_TRUE(sameBytes(readFile(folder / name), bytes)) << name;
            }
        }
        EXPECT_EQ(namesIn(folder), expectedNames);
    }
}

// A running game's view of vnt.exe: a shared mapping of the whole file.
class MappedGame {
public:
    explicit MappedGame(const fs::path& game) {
        const int fd = ::open(game.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open " + game.string());
        size_ = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
        address_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (address_ == MAP_FAILED) throw std::runtime_error("cannot map " + game.string());
    }
    MappedGame(const MappedGame&) = delete;
    MappedGame& operator=(const MappedGame&) = delete;
    ~MappedGame() { ::munmap(address_, size_); }
    Bytes bytes() const {
        const auto* start = static_cast<const std::uint8_t*>(address_);
        return Bytes(start, start + size_);
    }

private:
    void* address_;
    std::size_t size_;
};

// Whether a file call can change what the files hold or how they are named;
// a read, a seek, a flush, a lock or a close cannot (the kill closes every
// file anyway).
bool changesFiles(std::uint64_t number) {
    return number != SYS_read && number != SYS_pread64 && number != SYS_lseek && number != SYS_close &&
           number != SYS_fsync && number != SYS_fdatasync && number != SYS_syncfs && number != SYS_fcntl &&
           number != SYS_flock;
}

// The kill points: the start, and right after each call that changes files;
// of a run of writes, right after its first and its last only, for the
// moments between differ only in how many bytes have arrived.
std::vector<std::size_t> killPoints(const std::vector<Call>& calls) {
    std::vector<std::size_t> changes;
    for (std::size_t k = 0; k < calls.size(); ++k)
        if (changesFiles(calls[k].number)) changes.push_back(k);
    std::vector<std::size_t> points = {0};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::uint64_t number = calls[changes[i]].number;
        const bool insideRun = isDataMove(number) && i > 0 && i + 1 < changes.size() &&
                               calls[changes[i - 1]].number == number && calls[changes[i + 1]].number == number;
        // Right after the last call the operation has ended: the full run is that moment.
        if (!insideRun && changes[i] + 1 < calls.size()) points.push_back(changes[i] + 1);
    }
    return points;
}

// Empty when the calls of an export that replaced vnt.exe in `folder` gave
// the old game the name vnt.bak and flushed the folder before the new game
// took the name vnt.exe, so that once vnt.exe is new, vnt.bak is the game
// before it; else what they did instead. No file system here writes a rename
// ahead of an earlier one, so only the calls show this order.
std::string backupNamedAndFlushedFirst(const std::vector<Call>& calls, const fs::path& folder) {
    const std::string backup = folder / "vnt.bak", game = folder / "vnt.exe";
    bool named = false, flushed = false;
    for (const Call& call : calls) {
        if (isNaming(call.number) && call.subject == game) {
            if (!named) return "vnt.exe named the new game before vnt.bak named the old one";
            return flushed ? "" : "vnt.exe named the new game before vnt.bak's name was flushed";
        }
        if (isNaming(call.number) && call.subject == backup) named = true;
        if (named && isFlush(call.number) && call.subject == folder) flushed = true;
    }
    return "nothing took the name vnt.exe";
}

// An export killed at each of its file calls, over an earlier vnt.bak (the
// way without one differs only in that nothing is there to keep; the crash
// tests kill it in a scratch folder): vnt.exe is always the whole old or the
// whole new game, and vnt.bak the earlier backup or the whole old game, never
// the one being exported. The next export, minutes later, with a running
// game mapping vnt.exe, then works the way it would have without the kill (the game's
// mapped bytes stay), leaves vnt.bak the game the kill left and no temporary.
// The export's calls name vnt.bak and flush that name before vnt.exe names
// the new game, whether the drive links the backup or copies it.
TEST_P(OnEachDrive, KilledExportLeavesWholeGamesAndTheNextExportWorks) {
    const CarTable a = patternedTable(11), b = patternedTable(12), c = patternedTable(13);
    const Bytes earlier = gameWith(patternedTable(14)), oldGame = gameWith(a), newGame = gameWith(b);
    const fs::path folder = folderOnDrive("game");
    const fs::path game = folder / "vnt.exe", backup = folder / "vnt.bak";
    auto reset = [&] {
        for (const std::string& name : listFolder(folder)) fs::remove(folder / name);
        writeFile(game, oldGame);
        writeFile(backup, earlier);
    };
    auto operation = [&] { exportAllCars(b, game); };

    reset();
    const TracedRun full = runTraced(operation, Never);
    ASSERT_TRUE(full.completed) << full.trouble;
    EXPECT_EQ(backupNamedAndFlushedFirst(full.calls, fs::canonical(folder)), "");
    bool seenOld = false, seenNew = false;
    for (const std::size_t k : killPoints(full.calls)) {
        SCOPED_TRACE("killed at file call " + std::to_string(k) + " of " + std::to_string(full.calls.size()));
        reset();
        const TracedRun run = runTraced(operation, k);
        ASSERT_TRUE(run.killed) << run.trouble;
        // The same calls as in the full run, or the kill points mean nothing.
        ASSERT_TRUE(std::equal(run.calls.begin(), run.calls.end(), full.calls.begin()));

        const Bytes left = readFile(game);
        ASSERT_TRUE(left == oldGame || left == newGame) << "vnt.exe is neither the old nor the new game";
        (left == oldGame ? seenOld : seenNew) = true;
        std::optional<Bytes> leftBackup;
        if (fs::exists(backup)) leftBackup = readFile(backup);
        if (leftBackup) {
            EXPECT_TRUE(*leftBackup == earlier || *leftBackup == oldGame)
                << "vnt.bak is neither the earlier backup nor the old game";
        }
        if (left == newGame) {
            EXPECT_TRUE(leftBackup && *leftBackup == oldGame) << "vnt.exe changed before vnt.bak held the old game";
        }

        ageTemporaries(folder);
        {
            const MappedGame running(game);
            EXPECT_EQ(describe([&] { exportAllCars(c, game); }), "") << "the export after the kill";
            EXPECT_TRUE(running.bytes() == left) << "the export after the kill wrote into the running game";
        }
        EXPECT_TRUE(sameBytes(readFile(game), gameWith(c)));
        EXPECT_TRUE(fs::exists(backup) && sameBytes(readFile(backup), left));
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
        if (HasFailure()) return;
    }
    // The kills met the game both before and after it changed.
    EXPECT_TRUE(seenOld && seenNew);
}

// The same kills in a folder that its owner may write but not read (mode
// 0300): the export after each kill knows the names it may have left, so it
// removes them without listing the folder, and works. The export as nobody
// names and flushes vnt.bak before vnt.exe as root's does.
TEST(UnreadableGameFolder, ExportAfterAKillWorksAndRemovesWhatTheKillLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot give the folder to another user";
    constexpr uid_t nobody = 65534;
    const CarTable a = patternedTable(31), b = patternedTable(32), c = patternedTable(33);
    TempFolder scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0711), 0);
    const fs::path folder = scratch.path() / "game", game = folder / "vnt.exe";
    fs::create_directory(folder);
    auto reset = [&] {
        for (const std::string& name : listFolder(folder)) fs::remove(folder / name);
        writeFile(game, gameWith(a));
        ASSERT_EQ(::chown(game.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    };
    auto exportAsNobody = [&](const CarTable& table) {
        if (std::string failed = dropPrivileges(); !failed.empty()) return failed;
        return describe([&] { exportAllCars(table, game); });
    };

    reset();
    const TracedRun full = runTraced(
        [&] {
            if (!exportAsNobody(b).empty()) throw std::runtime_error("the export failed");
        },
        Never);
    ASSERT_TRUE(full.completed) << full.trouble;
    EXPECT_EQ(backupNamedAndFlushedFirst(full.calls, fs::canonical(folder)), "");
    for (const std::size_t k : killPoints(full.calls)) {
        SCOPED_TRACE("killed at file call " + std::to_string(k) + " of " + std::to_string(full.calls.size()));
        reset();
        const TracedRun run = runTraced([&] { exportAsNobody(b); }, k);
        ASSERT_TRUE(run.killed) << run.trouble;
        ASSERT_TRUE(std::equal(run.calls.begin(), run.calls.end(), full.calls.begin()));
        const Bytes left = readFile(game);
        ageTemporaries(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
        EXPECT_EQ(inChild([&] { return exportAsNobody(c); }), "") << "the export after the kill";
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        EXPECT_TRUE(sameBytes(readFile(game), gameWith(c)));
        EXPECT_TRUE(sameBytes(readFile(folder / "vnt.bak"), left));
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
        if (HasFailure()) return;
    }
}

// Saves into one folder from a writer in a PID namespace of its own (a
// container sharing the folder) and from this one, at once: where a
// temporary's PID means nothing to the other side, neither may take the
// other's temporary for a dead one's.
TEST_P(OnEachDrive, SavesFromTwoPidNamespacesAtOnce) {
    constexpr int rounds = 100;
    const fs::path folder = folderOnDrive("shared");
    auto tableOf = [](int side, int round) { return patternedTable(static_cast<std::uint32_t>(1000 * side + round)); };
    // Each side saves its own file, and reports its first failure.
    auto saveRounds = [&](int side, const fs::path& file) {
        for (int round = 0; round < rounds; ++round)
            if (std::string failed = describe([&] { saveAllCarsFile(tableOf(side, round), file); }); !failed.empty())
                return "round " + std::to_string(round) + ": " + failed;
        return std::string();
    };

    int start[2], report[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        ::close(start[1]);
        ::close(report[0]);
        auto tell = [&](const std::string& text) {
            if (::write(report[1], text.data(), text.size()) < 0) ::_exit(2);
        };
        if (::unshare(CLONE_NEWPID) != 0) {
            tell(std::string("no PID namespace: ") + std::strerror(errno));
            ::_exit(0);
        }
        // The first child is process 1 of the new namespace.
        const pid_t inner = ::fork();
        if (inner == 0) {
            char go = 0;
            if (::read(start[0], &go, 1) != 1) ::_exit(2);
            tell("saved: " + saveRounds(2, folder / "inside.acf"));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(0);
    }
    ::close(start[0]);
    ::close(report[1]);
    ASSERT_EQ(::write(start[1], "g", 1), 1);
    ::close(start[1]);
    const std::string outside = saveRounds(1, folder / "outside.acf");
    const std::string inside = readToEnd(report[0]);
    ::close(report[0]);
    int status = 0;
    ::waitpid(outer, &status, 0);
    if (inside.starts_with("no PID namespace")) GTEST_SKIP() << inside;

    EXPECT_EQ(outside, "");
    EXPECT_EQ(inside, "saved: ");
    EXPECT_TRUE(sameBytes(readFile(folder / "outside.acf"), bytesOf(tableOf(1, rounds - 1))));
    EXPECT_TRUE(sameBytes(readFile(folder / "inside.acf"), bytesOf(tableOf(2, rounds - 1))));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"inside.acf", "outside.acf"}));
}

// What `body` reports, run as process 1 of a new PID namespace, as in a
// container; given a minute, so that a save that waits for a stopped one
// fails instead of hanging.
std::string inOwnPidNamespace(const std::function<std::string()>& body) {
    return inChild([&] {
        if (::unshare(CLONE_NEWPID) != 0) return std::string("no PID namespace: ") + std::strerror(errno);
        return inChild([&] {
            ::alarm(60);
            return body();
        });
    });
}

// A save stopped at each of its file calls (Ctrl+Z, a slow disk) while a save
// from another PID namespace runs in the same folder: the stopped save's
// temporary, whose PID means nothing in that namespace, is a live writer's
// and stays; the stopped save then ends well.
TEST_P(OnEachDrive, SaveStoppedWhileAnotherPidNamespaceSaves) {
    const fs::path folder = folderOnDrive("shared");
    const CarTable outside = patternedTable(41), inside = patternedTable(42);
    auto save = [&] { saveAllCarsFile(outside, folder / "outside.acf"); };
    const TracedRun full = runTraced(save, Never);
    ASSERT_TRUE(full.completed) << full.trouble;
    for (std::size_t k = 0; k < full.calls.size(); ++k) {
        SCOPED_TRACE("stopped at file call " + std::to_string(k) + " of " + std::to_string(full.calls.size()));
        for (const std::string& name : listFolder(folder)) fs::remove(folder / name);
        std::string report;
        const TracedRun run = runTraced(save, k, [&] {
            report =
                inOwnPidNamespace([&] { return describe([&] { saveAllCarsFile(inside, folder / "inside.acf"); }); });
        });
        if (report.starts_with("no PID namespace")) GTEST_SKIP() << report;
        EXPECT_EQ(report, "") << "the save in the other namespace";
        EXPECT_TRUE(run.completed) << "the stopped save: " << run.trouble;
        EXPECT_TRUE(sameBytes(readFile(folder / "outside.acf"), bytesOf(outside)));
        EXPECT_TRUE(sameBytes(readFile(folder / "inside.acf"), bytesOf(inside)));
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"inside.acf", "outside.acf"}));
        if (HasFailure()) return;
    }
}

// A temporary that no one locks but that was written a moment ago may be a
// live writer's whose lock a drive does not pass on (bindfs, with the folder
// also reached directly): exports leave it alone, and remove it once no one
// has written it for minutes.
TEST_P(OnEachDrive, AFreshTemporaryNoOneLocksIsLeftAlone) {
    const fs::path folder = folderOnDrive("game"), game = folder / "vnt.exe";
    const fs::path live = folder / io::temporaryName("vnt.exe", 0);
    const Bytes writing = filler(3000, 61);
    writeFile(game, gameWith(patternedTable(62)));
    writeFile(live, writing);
    EXPECT_EQ(describe([&] { exportAllCars(patternedTable(63), game); }), "");
    EXPECT_TRUE(fs::exists(live) && readFile(live) == writing) << "a live writer's temporary was taken";
    EXPECT_TRUE(sameBytes(readFile(game), gameWith(patternedTable(63))));

    ageFile(live);
    EXPECT_EQ(describe([&] { exportAllCars(patternedTable(64), game); }), "");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
}

// Every temporary name of the game and its backup taken by a file written a
// moment ago, as live writers hold them: the export says another program is
// at the file, and changes nothing.
TEST_P(OnEachDrive, AnExportWhoseTemporaryNamesAreAllLiveWritersChangesNothing) {
    const fs::path folder = folderOnDrive("game"), game = folder / "vnt.exe";
    const Bytes oldGame = gameWith(patternedTable(68));
    writeFile(game, oldGame);
    std::vector<std::string> names = {"vnt.exe"};
    for (const char* name : {"vnt.exe", "vnt.bak"}) {
        for (int number = 0; number < io::temporariesPerName; ++number) {
            names.push_back(io::temporaryName(name, number));
            writeFile(folder / names.back(), filler(10, number));
        }
    }
    std::ranges::sort(names);
    // The game's names are met first where the drive has no unnamed files.
    const std::string failure = describe([&] { exportAllCars(patternedTable(69), game); });
    EXPECT_TRUE(failure == (folder / "vnt.exe").string() + ": Another program has the file open" ||
                failure == (folder / "vnt.bak").string() + ": Another program has the file open")
        << failure;
    EXPECT_TRUE(readFile(game) == oldGame);
    EXPECT_EQ(namesIn(folder), names);
}

// Links, FIFOs and folders at every temporary name of the game and its
// backup (or folders alone, where the drive has no links or FIFOs): no writer
// makes them, so they never stop an export, and removing a link leaves what
// it leads to.
TEST_P(OnEachDrive, WhatStandsAtTheTemporariesNamesNeverStopsAnExport) {
    const fs::path folder = folderOnDrive("game"), game = folder / "vnt.exe", target = folder / "target.txt";
    const Bytes targetBytes = filler(100, 65);
    writeFile(game, gameWith(patternedTable(66)));
    writeFile(target, targetBytes);
    int made = 0;
    for (const char* name : {"vnt.exe", "vnt.bak"}) {
        for (int number = 0; number < io::temporariesPerName; ++number, ++made) {
            const fs::path at = folder / io::temporaryName(name, number);
            const bool other = (made % 3 == 0 && ::symlink("target.txt", at.c_str()) == 0) ||
                               (made % 3 == 1 && ::mkfifo(at.c_str(), 0600) == 0);
            // A refused FIFO can leave a file behind (exfat-fuse, fusefat).
            if (!other) {
                fs::remove(at);
                fs::create_directory(at);
            }
        }
    }
    EXPECT_EQ(describe([&] { exportAllCars(patternedTable(67), game); }), "");
    EXPECT_TRUE(sameBytes(readFile(game), gameWith(patternedTable(67))));
    EXPECT_TRUE(sameBytes(readFile(folder / "vnt.bak"), gameWith(patternedTable(66))));
    EXPECT_TRUE(readFile(target) == targetBytes);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"target.txt", "vnt.bak", "vnt.exe"}));
}

// What each operation reports, each run in a child of its own; the children
// start together, once all of them are made.
std::vector<std::string> reportsAtOnce(const std::vector<std::function<std::string()>>& operations) {
    int start[2];
    if (::pipe(start) != 0) return {"pipe failed"};
    std::vector<std::pair<pid_t, int>> children;
    for (const auto& operation : operations) {
        int report[2];
        if (::pipe(report) != 0) break;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(start[1]);
            ::close(report[0]);
            char go = 0;
            if (::read(start[0], &go, 1) != 0) ::_exit(2);
            const std::string text = operation();
            ::_exit(::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 2);
        }
        ::close(report[1]);
        children.emplace_back(child, report[0]);
    }
    ::close(start[0]);
    ::close(start[1]);  // the children's reads end: all go
    std::vector<std::string> reports;
    for (const auto& [child, report] : children) {
        reports.push_back(readToEnd(report));
        ::close(report);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) reports.back() += " (the child failed)";
    }
    return reports;
}

// Two exports of different cars at once, through two spellings of the game's
// name, on drives that find a name in any case (where FUSE drivers give each
// spelling an inode of its own): both changes are kept, round after round,
// and the game keeps the name the drive stores.
TEST_P(OnEachDrive, ExportsAtOnceThroughTwoSpellingsKeepBothChanges) {
    if (!ignoresCase(GetParam())) GTEST_SKIP() << "the drive tells names apart by case";
    constexpr int rounds = 30, firstCar = 3, secondCar = 7;
    const fs::path folder = folderOnDrive("game");
    writeFile(folder / "vnt.exe", gameWith(patternedTable(20)));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CarTable first = patternedTable(static_cast<std::uint32_t>(100 + round));
        const CarTable second = patternedTable(static_cast<std::uint32_t>(200 + round));
        const std::vector<std::string> reports = reportsAtOnce({
            [&] { return describe([&] { exportCar(first, firstCar, folder / "vnt.exe"); }); },
            [&] { return describe([&] { exportCar(second, secondCar, folder / "VNT.EXE"); }); },
        });
        EXPECT_EQ(reports, (std::vector<std::string>{"", ""}));
        const Bytes game = readFile(folder / "vnt.exe");
        const CarTable now = tableOf(std::span(game).subspan(CarTableOffset, CarTableSize));
        EXPECT_TRUE(sameBytes(bytesOf(recordBytes(now, firstCar)), bytesOf(recordBytes(first, firstCar))))
            << "the export through vnt.exe was lost";
        EXPECT_TRUE(sameBytes(bytesOf(recordBytes(now, secondCar)), bytesOf(recordBytes(second, secondCar))))
            << "the export through VNT.EXE was lost";
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
        if (HasFailure()) return;
    }
}

// One game with a name in each of two folders (hard links), exported through
// the two names in turn and then at once. Each export reads what the one
// before wrote through the other name, and keeps it; on a drive that may
// keep a lock for each name, each is refused and nothing changes.
TEST_P(OnEachDrive, ExportsThroughHardLinksInTwoFolders) {
    if (!hasHardLinks(GetParam())) GTEST_SKIP() << "the drive has no hard links";
    const fs::path home = folderOnDrive("game"), other = folderOnDrive("other");
    const fs::path names[] = {home / "vnt.exe", other / "vnt.exe"};
    CarTable expected = patternedTable(50);
    writeFile(names[0], gameWith(expected));
    fs::create_hard_link(names[0], names[1]);
    auto exportThrough = [&](const CarTable& table, int car, const fs::path& game) {
        return describe([&] { exportCar(table, car, game); });
    };
    if (keepsALockPerName(GetParam())) {
        for (const fs::path& game : names)
            EXPECT_EQ(exportThrough(patternedTable(51), 3, game),
                      game.string() + ": " + IoError::moreThanOneName(game).what());
        EXPECT_TRUE(sameBytes(readFile(names[0]), gameWith(expected)));
        EXPECT_TRUE(sameBytes(readFile(names[1]), gameWith(expected)));
        EXPECT_EQ(namesIn(home), (std::vector<std::string>{"vnt.exe"}));
        EXPECT_EQ(namesIn(other), (std::vector<std::string>{"vnt.exe"}));
        return;
    }
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CarTable table = patternedTable(static_cast<std::uint32_t>(60 + round));
        EXPECT_EQ(exportThrough(table, round, names[round % 2]), "");
        expected = withCar(expected, table, round);
        EXPECT_TRUE(sameBytes(readFile(names[(round + 1) % 2]), gameWith(expected)));
    }
    const std::vector<std::string> reports = reportsAtOnce({
        [&] { return exportThrough(patternedTable(70), 10, names[0]); },
        [&] { return exportThrough(patternedTable(71), 11, names[1]); },
    });
    EXPECT_EQ(reports, (std::vector<std::string>{"", ""}));
    expected = withCar(withCar(expected, patternedTable(70), 10), patternedTable(71), 11);
    for (const fs::path& game : names) EXPECT_TRUE(sameBytes(readFile(game), gameWith(expected))) << game;
    EXPECT_EQ(namesIn(home), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
    EXPECT_EQ(namesIn(other), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
}

// Fills the drive of `folder` to its last byte: a file grown in ever smaller
// blocks until the drive takes no more of any.
void fillDrive(const fs::path& folder) {
    const int fd = ::open((folder / "fill").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<char> block(1 << 20, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    ::fsync(fd);
    ::close(fd);
}

// An export, an apply and a save on a full drive say "Disk full", whatever
// the driver answers (fusefat EPERM; ntfs-3g cannot remove the temporary the
// first export made, which is in the way of the second), each time, and
// leave the files as they were.
TEST_P(OnEachDrive, AFullDriveIsDiskFull) {
    // bindfs shows a folder of this machine's own drive, which is not to be filled.
    if (GetParam().mounter == Mounter::bindfs) GTEST_SKIP() << "bindfs: a folder of the machine's own drive";
    const CarTable known = knownTable();
    CarTable tuned = known;
    writeField(record(tuned, 5), CarField::horsePower, 999);
    const Bytes earlier = gameWith(patternedTable(51)), game = gameWith(known);
    const fs::path tuning = scratch_.path() / "tuning.json";
    writeFile(scratch_.path() / "known.acf", tableBytes(known));
    writeFile(scratch_.path() / "tuned.acf", tableBytes(tuned));
    ASSERT_EQ(runVantorraCars({"diff", scratch_.path() / "known.acf", scratch_.path() / "tuned.acf", "--tuning"},
                              tuning, scratch_.path() / "stderr")
                  .status,
              1);
    struct FullCase {
        std::string what;
        Files before;
        // The message of the failure, and the file it names.
        std::function<std::string(const fs::path& folder)> operation;
        std::string named;
        bool byTheTool = false;  // a line of vantorra-cars, else the library's IoError
    };
    auto apply = [&](const fs::path& f) {
        const Outcome result =
            runVantorraCars({"apply", tuning, f / "vnt.exe"}, scratch_.path() / "stdout", scratch_.path() / "stderr");
        EXPECT_EQ(result.status, 2);
        return result.err;
    };
    const std::vector<FullCase> cases = {
        {"export all, no vnt.bak yet",
         {{"vnt.exe", game}},
         [&](const fs::path& f) { return describe([&] { exportAllCars(tuned, f / "vnt.exe"); }); },
         "vnt.exe"},
        {"export all over an earlier vnt.bak, in a folder of the game's files",
         {{"vnt.bak", earlier}, {"vnt.exe", game}, {"vnt_cars.all", bytesOf(known)}},
         [&](const fs::path& f) { return describe([&] { exportAllCars(tuned, f / "vnt.exe"); }); },
         "vnt.exe"},
        {"vantorra-cars apply", {{"vnt.bak", earlier}, {"vnt.exe", game}}, apply, "vnt.exe", true},
        {"save over an all-cars file",
         {{"cars.acf", bytesOf(known)}},
         [&](const fs::path& f) { return describe([&] { saveAllCarsFile(tuned, f / "cars.acf"); }); },
         "cars.acf"},
        // ntfs-3g keeps the temporary of the failed export, and refuses the
        // save's temporaries (EEXIST) for names that are free.
        {"save beside a game whose export failed",
         {{"vnt.bak", earlier}, {"vnt.exe", game}, {"cars.acf", bytesOf(known)}},
         [&](const fs::path& f) {
             EXPECT_EQ(describe([&] { exportAllCars(tuned, f / "vnt.exe"); }),
                       (f / "vnt.exe").string() + ": Disk full");
             return describe([&] { saveAllCarsFile(tuned, f / "cars.acf"); });
         },
         "cars.acf"},
    };
    // Each on a drive of its own, a game's folder in it, filled as a drive
    // that filled up in use.
    for (const FullCase& test : cases) {
        SCOPED_TRACE(test.what);
        const MountedDrive drive(GetParam());
        ASSERT_TRUE(drive.mounted()) << drive.why();
        const fs::path folder = drive.root() / "game";
        fs::create_directory(folder);
        for (const auto& [name, bytes] : test.before) writeFile(folder / name, bytes);
        fillDrive(drive.root());
        const std::string message = (folder / test.named).string() + ": Disk full";
        for (const char* time : {"first", "again"}) {
            SCOPED_TRACE(time);
            EXPECT_EQ(test.operation(folder), test.byTheTool ? "vantorra-cars: " + message + "\n" : message);
        }
        for (const auto& [name, bytes] : test.before) EXPECT_TRUE(sameBytes(readFile(folder / name), bytes)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, OnEachDrive, ::testing::ValuesIn(driveKinds()), driveName);

// Exports at once through a game's folder and through bindfs over it, which
// passes on no locks, so that neither sees the other's lock: round after
// round both work, one after the other, and vnt.exe holds both changes.
TEST(DirectAndThroughBindfs, ExportsAtOnceTakeTurns) {
    constexpr int rounds = 30, firstCar = 3, secondCar = 7;
    const DriveKind bindfs = *std::ranges::find(driveKinds(), "bindfs", &DriveKind::name);
    MountedDrive drive(bindfs);
    if (!drive.mounted()) GTEST_SKIP() << drive.why();
    const fs::path direct = drive.boundFolder() / "vnt.exe", through = drive.root() / "vnt.exe";
    CarTable game = patternedTable(70);
    writeFile(direct, gameWith(game));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CarTable first = patternedTable(static_cast<std::uint32_t>(300 + round));
        const CarTable second = patternedTable(static_cast<std::uint32_t>(400 + round));
        const std::vector<std::string> reports = reportsAtOnce({
            [&] { return describe([&] { exportCar(first, firstCar, direct); }); },
            [&] { return describe([&] { exportCar(second, secondCar, through); }); },
        });
        EXPECT_EQ(reports, (std::vector<std::string>{"", ""}));
        ASSERT_TRUE(std::ifstream(direct)) << "vnt.exe is gone";
        const Bytes now = readFile(direct);
        EXPECT_TRUE(sameBytes(now, gameWith(withCar(withCar(game, first, firstCar), second, secondCar))))
            << "an export was lost";
        // The backup is the game as the other export left it, or as it was.
        EXPECT_EQ(readFile(drive.boundFolder() / "vnt.bak").size(), gameSize);
        EXPECT_EQ(namesIn(drive.boundFolder()), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
        if (HasFailure()) return;
        game = tableOf(std::span(now).subspan(CarTableOffset, CarTableSize));
    }
}

// The game in the root folder of a FAT16 drive of 32 root entries, all but a
// few taken: fusefat, asked to give a full folder's vnt.exe to the new game
// while the old one is open, removes the old name and then finds no room for
// the new one. At every fill level, from full to the first at which the
// export works, vnt.exe is the whole old or new game, and what the export
// says is so: where it worked vnt.bak is the old game and no temporary is
// left; where it failed no file it wrote is left but vnt.bak.
TEST(FullFatRootFolder, TheGameIsNeverLost) {
    const DriveKind smallRoot{"fusefat", Mounter::fuse, "fusefat", {"mkfs.fat", "-r", "32"}, 64};
    MountedDrive drive(smallRoot);
    if (!drive.mounted()) GTEST_SKIP() << drive.why();
    const fs::path& root = drive.root();
    const fs::path game = root / "vnt.exe", backup = root / "vnt.bak";
    const Bytes oldGame = gameWith(patternedTable(51)), newGame = gameWith(patternedTable(52));
    writeFile(game, oldGame);
    std::vector<fs::path> fillers;
    for (int number = 0; number < 32; ++number) {
        const fs::path filler = root / ("F" + std::to_string(number) + ".TXT");
        if (!std::ofstream(filler)) break;  // the folder is full
        fillers.push_back(filler);
    }
    ASSERT_FALSE(fillers.empty());
    bool failedOnce = false;
    for (;;) {
        SCOPED_TRACE(std::to_string(fillers.size()) + " fillers");
        const std::string failure = describe([&] { exportAllCars(patternedTable(52), game); });
        std::vector<std::string> left = namesIn(root);
        std::erase_if(left, [](const std::string& name) { return name.starts_with("F"); });
        // Opened, not looked up: the system may still find a name in its cache
        // that the driver has removed.
        ASSERT_TRUE(std::ifstream(game)) << "vnt.exe is gone; the export said: " << failure;
        const Bytes now = readFile(game);
        if (failure.empty()) {
            EXPECT_TRUE(now == newGame);
            EXPECT_TRUE(fs::exists(backup) && readFile(backup) == oldGame);
            EXPECT_EQ(left, (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
            break;
        }
        failedOnce = true;
        EXPECT_TRUE(now == oldGame || now == newGame) << failure;
        if (now == newGame) {
            EXPECT_TRUE(fs::exists(backup) && readFile(backup) == oldGame) << failure;
        }
        for (const std::string& name : left) EXPECT_TRUE(name == "vnt.exe" || name == "vnt.bak") << name;
        if (HasFailure() || fillers.empty()) return;
        fs::remove(fillers.back());
        fillers.pop_back();
        for (const std::string& name : left) fs::remove(root / name);
        writeFile(game, oldGame);
    }
    EXPECT_TRUE(failedOnce) << "the root folder was never full enough to refuse an export";
}

// Two exports of different cars at once, through two names of one game in two
// folders: the game's own folder, and one whose vnt.exe is a link to it. Both
// changes are kept, round after round.
enum class SecondName { symbolicLink, hardLink };

class TwoFoldersOneGame : public ::testing::TestWithParam<SecondName> {};

TEST_P(TwoFoldersOneGame, ExportsAtOnceKeepBothChanges) {
    constexpr int rounds = 30, firstCar = 3, secondCar = 7;
    TempFolder scratch;
    const fs::path home = scratch.path() / "game", other = scratch.path() / "other";
    fs::create_directory(home);
    fs::create_directory(other);
    writeFile(home / "vnt.exe", gameWith(patternedTable(20)));
    if (GetParam() == SecondName::symbolicLink)
        fs::create_symlink(home / "vnt.exe", other / "vnt.exe");
    else
        fs::create_hard_link(home / "vnt.exe", other / "vnt.exe");

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CarTable first = patternedTable(static_cast<std::uint32_t>(100 + round));
        const CarTable second = patternedTable(static_cast<std::uint32_t>(200 + round));
        // Both wait for one byte, so that they start together.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        auto exporter = [&](const CarTable& table, int car, const fs::path& game) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(start[1]);
                char go = 0;
                if (::read(start[0], &go, 1) != 0) ::_exit(2);
                ::_exit(describe([&] { exportCar(table, car, game); }).empty() ? 0 : 1);
            }
            return child;
        };
        const pid_t children[] = {exporter(first, firstCar, home / "vnt.exe"),
                                  exporter(second, secondCar, other / "vnt.exe")};
        ::close(start[0]);
        ::close(start[1]);  // the children's read ends: both go
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an export failed";
        }
        const Bytes game = readFile(home / "vnt.exe");
        const CarTable now = tableOf(std::span(game).subspan(CarTableOffset, CarTableSize));
        EXPECT_TRUE(sameBytes(bytesOf(recordBytes(now, firstCar)), bytesOf(recordBytes(first, firstCar))))
            << "the export through the game's own folder was lost";
        EXPECT_TRUE(sameBytes(bytesOf(recordBytes(now, secondCar)), bytesOf(recordBytes(second, secondCar))))
            << "the export through the second folder was lost";
        EXPECT_TRUE(readFile(other / "vnt.exe") == game) << "the two names no longer show one game";
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, TwoFoldersOneGame, ::testing::Values(SecondName::symbolicLink, SecondName::hardLink),
                         [](const auto& info) {
                             return std::string(info.param == SecondName::symbolicLink ? "SymbolicLink" : "HardLink");
                         });

}  // namespace
