// Exports into vnt.exe: the rebuilt file byte for byte, the backup, refusal of
// a file too short for the table, and how the replaced file is put in place.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_load.h"
#include "cardata/car_table.h"
#include "cardata/game_folder.h"
#include "cardata/io_error.h"
#include "cardata/path_text.h"
#include "cardata/temporaries.h"
#include "test_support.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::bytesOf;
using testsupport::readFile;
using testsupport::sameBytes;
using testsupport::writeFile;

namespace {

namespace fs = std::filesystem;

constexpr int AllCars = -1;

void exportTo(const CarTable& table, int car, const fs::path& executable = "vnt.exe") {
    if (car == AllCars)
        exportAllCars(table, executable);
    else
        exportCar(table, car, executable);
}

// The executable as an export must leave it: the original with the record (or
// the whole table) written over its place and nothing else changed.
Bytes spliced(Bytes game, const CarTable& table, int car) {
    std::span<const std::uint8_t> bytes = car == AllCars ? tableBytes(table) : recordBytes(table, car);
    const std::size_t at = CarTableOffset + (car == AllCars ? 0 : car * CarRecordSize);
    std::copy(bytes.begin(), bytes.end(), game.begin() + static_cast<std::ptrdiff_t>(at));
    return game;
}

#ifndef _WIN32
mode_t permissionsOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path.string());
    return status.st_mode & 07777;
}
#endif

using Export = testsupport::InScratchFolder;

class ExportByteExact : public Export, public ::testing::WithParamInterface<std::tuple<std::size_t, int>> {};

// 1864812 ends with the table, 1930348 leaves a tail of exactly one copy
// block, 2000000 a tail that ends part way into a block.
TEST_P(ExportByteExact, RebuildsTheSameFileWithTheNewBytesInPlace) {
    const auto [size, car] = GetParam();
    const Bytes game = testsupport::filler(size, 21);
    writeFile("vnt.exe", game);
    // Unlike the file's table in every byte, so each byte spliced in shows.
    const CarTable table =
        testsupport::tableOf(testsupport::complement(std::span(game).subspan(CarTableOffset, CarTableSize)));

    exportTo(table, car);

    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), spliced(game, table, car)));
    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), game));
    EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExportByteExact,
                         ::testing::Combine(::testing::Values(std::size_t{1864812}, std::size_t{1930348},
                                                              std::size_t{2000000}),
                                            ::testing::Values(0, 5, 33, AllCars)),
                         [](const auto& info) {
                             const int car = std::get<1>(info.param);
                             return std::to_string(std::get<0>(info.param)) + "_" +
                                    (car == AllCars ? std::string("all") : "car" + std::to_string(car));
                         });

// The mark of a game's turn that an export through another mount of its
// folder holds, or left, where its lock is not seen: a young one is waited
// for a few seconds and then refused, nothing written and the mark named;
// one untouched for minutes, an empty one untouched for seconds, or a folder
// at its name, goes, and the export with it.
TEST_F(Export, TurnMarksOfExportsElsewhere) {
    const std::string mark = io::turnName("vnt.exe");
    const Bytes elsewhere = {'1', ' ', '2', '\n'};
    struct Case {
        const char* what;
        std::function<void()> leave;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a young mark", [&] { writeFile(mark, elsewhere); }, true},
        {"an old mark",
         [&] {
             writeFile(mark, elsewhere);
             testsupport::ageFile(mark);
         },
         false},
        // Its maker was killed before it could write in it.
        {"an empty mark half a minute old",
         [&] {
             writeFile(mark, {});
             testsupport::ageFile(mark, std::chrono::seconds(30));
         },
         false},
        {"a folder", [&] { fs::create_directory(mark); }, false},
    };
    const Bytes game = testsupport::filler(CarTableEnd + 100, 25);
    const CarTable table = testsupport::patternedTable(26);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        writeFile("vnt.exe", game);
        test.leave();
        if (test.refused) {
            try {
                exportAllCars(table, "vnt.exe");
                ADD_FAILURE() << "exported while another export held the mark";
            } catch (const IoError& error) {
                EXPECT_EQ(error.kind(), IoFailure::inUse);
                EXPECT_NE(std::string(error.what()).find(mark), std::string::npos) << error.what();
            }
            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), game));
            EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{mark, "vnt.exe"}));
        } else {
            exportAllCars(table, "vnt.exe");
            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), spliced(game, table, AllCars)));
            EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
        }
    }
}

TEST_F(Export, SecondExportBacksUpTheFirstExportsResult) {
    const Bytes game = testsupport::filler(2000000, 23);
    writeFile("vnt.exe", game);
    CarTable table = testsupport::patternedTable(24);

    exportCar(table, 5, "vnt.exe");
    const Bytes afterFirst = readFile("vnt.exe");
    writeField(record(table, 20), CarField::horsePower, 321);
    exportAllCars(table, "vnt.exe");

    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), afterFirst));
    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), spliced(game, table, AllCars)));
}

// The command line patches an executable by its path: the backup goes beside
// it, and nothing is written in the current directory.
TEST_F(Export, AnExecutableNamedByPathIsBackedUpInItsOwnFolder) {
    fs::create_directory("game");
    const Bytes game = testsupport::filler(2000000, 27);
    writeFile("game/patched.exe", game);
    const CarTable table = testsupport::patternedTable(28);

    exportCar(table, 7, "game/patched.exe");

    EXPECT_TRUE(sameBytes(readFile("game/patched.exe"), spliced(game, table, 7)));
    EXPECT_TRUE(sameBytes(readFile("game/vnt.bak"), game));
    EXPECT_EQ(testsupport::listFolder("."), std::vector<std::string>{"game"});
}

// The editor names the game's folder: its vnt.exe, in whatever case, takes
// the export and the backup goes beside it, while a vnt.exe and a vnt.bak of
// the current folder stay as they are.
TEST_F(Export, WritesIntoTheNamedGameFolderAloneWhateverTheCurrentFolderHolds) {
    const Bytes here = testsupport::filler(2000000, 33);
    const Bytes backupHere = testsupport::filler(1000, 34);
    writeFile("vnt.exe", here);
    writeFile("vnt.bak", backupHere);
    const fs::path gameFolder = folder() / "game";
    const Bytes game = testsupport::filler(2000000, 35);
    const CarTable table = testsupport::patternedTable(36);
    for (const char* name : {"vnt.exe", "VNT.EXE"}) {
        for (int car : {AllCars, 7}) {
            SCOPED_TRACE(std::string(name) + ", car " + std::to_string(car));
            fs::remove_all(gameFolder);
            fs::create_directory(gameFolder);
            writeFile(gameFolder / name, game);

            exportTo(table, car, findAsWindowsDoes(gameFolder / "vnt.exe"));

            EXPECT_TRUE(sameBytes(readFile(gameFolder / name), spliced(game, table, car)));
            EXPECT_TRUE(sameBytes(readFile(gameFolder / "vnt.bak"), game));
            EXPECT_EQ(testsupport::listFolder(gameFolder).size(), 2u);
            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), here));
            EXPECT_TRUE(sameBytes(readFile("vnt.bak"), backupHere));
        }
    }
}

TEST_F(Export, ExportingTheLoadedTableLeavesTheFileIdentical) {
    struct IgnoreListener {
        void carBegins(int) {}
        void nameByte(int, int, std::uint8_t) {}
    } listener;
    const Bytes game = testsupport::filler(2000000, 25);
    writeFile("vnt.exe", game);
    CarTable table{};
    loadCarTable(table, listener, folder());

    for (int car : {AllCars, 0, 17, 33}) {
        SCOPED_TRACE("car " + std::to_string(car));
        exportTo(table, car);
        EXPECT_TRUE(sameBytes(readFile("vnt.exe"), game));
    }
}

// Exports that are told what the executable should hold write only where it
// does; the check covers the records they write and nothing else.
TEST_F(Export, CheckedExportsWriteOnlyOverTheRecordsTheyExpect) {
    constexpr int Nobody = -2;
    struct Case {
        const char* what;
        int car;         // exported: one car, or AllCars
        int changedCar;  // the record another program changed meanwhile, or Nobody
        bool refused;
    };
    const Case cases[] = {
        {"all cars, nothing changed", AllCars, Nobody, false}, {"all cars, another car changed", AllCars, 9, true},
        {"car 7, nothing changed", 7, Nobody, false},          {"car 7, car 7 changed", 7, 7, true},
        {"car 7, only another car changed", 7, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("vnt.bak");
        Bytes game = testsupport::filler(2000000, 41);
        const CarTable expected = testsupport::tableOf(std::span(game).subspan(CarTableOffset, CarTableSize));
        if (c.changedCar != Nobody) game[CarTableOffset + c.changedCar * CarRecordSize + 120] ^= 0x5A;
        writeFile("vnt.exe", game);
        const CarTable table = testsupport::patternedTable(42);

        const std::optional<CarTable> found =
            c.car == AllCars ? exportAllCars(table, expected, "vnt.exe") : exportCar(table, c.car, expected, "vnt.exe");

        if (c.refused) {
            ASSERT_TRUE(found.has_value());
            EXPECT_TRUE(sameBytes(testsupport::bytesOf(*found),
                                  Bytes(game.begin() + CarTableOffset, game.begin() + CarTableEnd)));
            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), game));
            EXPECT_EQ(testsupport::listFolder("."), std::vector<std::string>{"vnt.exe"});
        } else {
            EXPECT_FALSE(found.has_value());
            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), spliced(game, table, c.car)));
            EXPECT_TRUE(sameBytes(readFile("vnt.bak"), game));
        }
    }
}

TEST_F(Export, TooShortExecutableIsRefusedBeforeTheBackup) {
    struct Case {
        const char* what;
        std::size_t size;
        bool backupExists;
    };
    const Case cases[] = {
        {"one byte short, no backup yet", CarTableEnd - 1, false},
        {"ends where the table begins, earlier backup", CarTableOffset, true},
        {"empty, earlier backup", 0, true},
    };
    for (const Case& c : cases) {
        for (int car : {AllCars, 7}) {
            SCOPED_TRACE(std::string(c.what) + ", car " + std::to_string(car));
            const Bytes game = testsupport::filler(c.size, 26);
            const Bytes oldBackup = testsupport::filler(1000, 27);
            writeFile("vnt.exe", game);
            fs::remove("vnt.bak");
            if (c.backupExists) writeFile("vnt.bak", oldBackup);

            try {
                exportTo(testsupport::patternedTable(28), car);
                ADD_FAILURE() << "exported into a file too short for the table";
            } catch (const IoError& error) {
                EXPECT_STREQ(error.what(), "vnt.exe is too short to hold the car table");
            }

            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), game));
            if (c.backupExists)
                EXPECT_TRUE(sameBytes(readFile("vnt.bak"), oldBackup));
            else
                EXPECT_FALSE(fs::exists("vnt.bak"));
            EXPECT_EQ(testsupport::listFolder(".").size(), c.backupExists ? 2u : 1u);
        }
    }
}

// Permission bits, symbolic links and names told apart by case are POSIX
// matters; Windows keeps a replaced file's attributes itself.
#ifndef _WIN32
TEST_F(Export, ReplacedExecutableKeepsItsPermissionBits) {
    for (mode_t mode : {mode_t{0640}, mode_t{0755}, mode_t{0600}}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        writeFile("vnt.exe", testsupport::filler(CarTableEnd, 29));
        ASSERT_EQ(::chmod("vnt.exe", mode), 0);

        exportAllCars(testsupport::patternedTable(30), "vnt.exe");

        EXPECT_EQ(permissionsOf("vnt.exe"), mode);
    }
}

// A game folder may link vnt.exe to the real file elsewhere; the link must
// survive and the file it points to take the new content.
TEST_F(Export, LinkedExecutableIsReplacedWhereItLies) {
    const Bytes game = testsupport::filler(1930348, 31);
    fs::create_directory("install");
    writeFile("install/game.bin", game);
    fs::create_symlink("install/game.bin", "vnt.exe");
    const CarTable table = testsupport::patternedTable(32);

    exportCar(table, 12, "vnt.exe");

    EXPECT_TRUE(fs::is_symlink("vnt.exe"));
    EXPECT_EQ(fs::read_symlink("vnt.exe"), fs::path("install/game.bin"));
    EXPECT_TRUE(sameBytes(readFile("install/game.bin"), spliced(game, table, 12)));
    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), game));
    EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"install", "vnt.bak", "vnt.exe"}));
    EXPECT_EQ(testsupport::listFolder("install"), std::vector<std::string>{"game.bin"});
}
#endif

}  // namespace

#ifndef _WIN32
namespace {

// A game folder copied from Windows keeps its names' cases: the fixed names
// are found as Windows finds them, the exact name first.
TEST_F(Export, FixedNamesAreFoundAsWindowsFindsThem) {
    struct Case {
        const char* what;
        std::vector<std::string> present;  // written with distinct contents, in this order
        std::string executable;            // the one that is read and exported
        std::string backup;                // where the backup goes
    };
    const std::vector<Case> cases = {
        {"upper case", {"VNT.EXE", "VNT_CARS.ALL"}, "VNT.EXE", "vnt.bak"},
        {"mixed case, with its backup", {"Vnt.exe", "VNT.BAK", "Vnt_Cars.all"}, "Vnt.exe", "VNT.BAK"},
        {"the exact name before another case",
         {"VNT.EXE", "vnt.exe", "Vnt.Bak", "vnt.bak", "vnt_cars.all"},
         "vnt.exe",
         "vnt.bak"},
    };
    const CarTable table = testsupport::patternedTable(41);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        std::uint8_t seed = 60;
        for (const std::string& name : c.present) writeFile(name, testsupport::filler(2000000, seed++));
        const Bytes game = readFile(c.executable);
        const std::vector<std::string> before = testsupport::listFolder(".");

        CarTable loaded{};
        struct IgnoreListener {
            void carBegins(int) {}
            void nameByte(int, int, std::uint8_t) {}
        } listener;
        loadCarTable(loaded, listener, folder());
        EXPECT_TRUE(sameBytes(bytesOf(loaded), Bytes(game.begin() + CarTableOffset, game.begin() + CarTableEnd)));
        CarTable defaults{};
        loadDefaults(defaults, folder());
        const Bytes defaultsFile = readFile(c.present.back());
        EXPECT_TRUE(sameBytes(bytesOf(defaults), Bytes(defaultsFile.begin(), defaultsFile.begin() + CarTableSize)));

        exportAllCars(table, findAsWindowsDoes(folder() / "vnt.exe"));
        EXPECT_TRUE(sameBytes(readFile(c.executable), spliced(game, table, AllCars)));
        EXPECT_TRUE(sameBytes(readFile(c.backup), game));
        std::vector<std::string> after = before;
        if (std::find(after.begin(), after.end(), c.backup) == after.end()) after.push_back(c.backup);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(testsupport::listFolder("."), after);
    }
}

// Two entries that differ only in case, neither of them the exact name: which
// one the game would take cannot be told, so nothing is read or written.
TEST_F(Export, TwoNamesInOtherCasesAreAnErrorNamingBoth) {
    writeFile("VNT.EXE", testsupport::filler(2000000, 70));
    writeFile("Vnt.Exe", testsupport::filler(2000000, 71));
    const std::vector<std::string> before = testsupport::listFolder(".");
    try {
        exportAllCars(testsupport::patternedTable(42), findAsWindowsDoes(folder() / "vnt.exe"));
        ADD_FAILURE() << "the export went ahead";
    } catch (const IoError& error) {
        const std::string game = utf8Text(folder()) + "/";
        EXPECT_EQ(error.what(), "Two files match " + game + "vnt.exe: " + game + "VNT.EXE and " + game + "Vnt.Exe");
        EXPECT_EQ(error.kind(), IoFailure::ambiguousName);
    }
    EXPECT_EQ(testsupport::listFolder("."), before);
    EXPECT_EQ(readFile("VNT.EXE"), testsupport::filler(2000000, 70));
}

}  // namespace
#endif
