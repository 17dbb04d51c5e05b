// Car files, all-cars files and the defaults file: their bytes, round trips,
// and loads from files that are too short or too long.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "cardata/car_files.h"
#include "cardata/car_table.h"
#include "cardata/io_error.h"
#include "test_support.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::bytesOf;
using testsupport::readFile;
using testsupport::sameBytes;
using testsupport::writeFile;

namespace {

namespace fs = std::filesystem;

using CarFiles = testsupport::InScratchFolder;

// Saving car 3 writes its whole record, name included, while loading that file into car 7 must
// change only car 7's bytes after its name. The expected image is the untouched table with car 3's
// spec bytes laid over car 7's at 7 * CarRecordSize + CarNameSize. With the 176-byte records and
// 24-byte name area that the length cases below treat as whole, that is byte 1256.
TEST_F(CarFiles, CarFileHoldsTheWholeRecordAndLoadsOnlyTheSpecBlock) {
    CarTable table = testsupport::patternedTable(41);
    // This copy is needed because loadCarFile changes table through its reference, and the
    // expected bytes must come from the table as it was.
    const CarTable before = table;

    saveCarFile(table, 3, "car3.cCA");
    EXPECT_TRUE(sameBytes(readFile("car3.cCA"), bytesOf(recordBytes(table, 3))));

    loadCarFile(table, 7, "car3.cCA");

    Bytes expected = bytesOf(before);
    std::copy(specBytes(before, 3).begin(), specBytes(before, 3).end(),
              expected.begin() + 7 * CarRecordSize + CarNameSize);
    EXPECT_TRUE(sameBytes(bytesOf(table), expected));
}

TEST_F(CarFiles, AllCarsFileRoundTrip) {
    const CarTable saved = testsupport::patternedTable(42);
    saveAllCarsFile(saved, "cars.acf");
    EXPECT_TRUE(sameBytes(readFile("cars.acf"), bytesOf(saved)));

    // The loaded table starts from another pattern seed, so a load that left any byte alone would
    // show as a difference from the saved one.
    CarTable loaded = testsupport::patternedTable(43);
    loadAllCarsFile(loaded, "cars.acf");
    EXPECT_TRUE(sameBytes(bytesOf(loaded), bytesOf(saved)));
}

// A save replaces a longer file whole, keeps the old file's permission bits and
// leaves no temporary file beside it.
TEST_F(CarFiles, SavingOverALongerFileLeavesExactlyTheNewBytes) {
    const CarTable table = testsupport::patternedTable(44);
    struct Case {
        const char* what;
        // A plain function pointer is enough because neither lambda captures anything.
        void (*save)(const CarTable&, const fs::path&);
        Bytes expected;
    };
    const Case cases[] = {
        {"car file", [](const CarTable& t, const fs::path& p) { saveCarFile(t, 30, p); },
         bytesOf(recordBytes(table, 30))},
        {"all-cars file", [](const CarTable& t, const fs::path& p) { saveAllCarsFile(t, p); }, bytesOf(table)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a 10000-byte file, longer than either save's output, so a save
        // that only overwrote the leading bytes would leave a tail and fail the comparison.
        writeFile("old", testsupport::filler(10000, 45));
#ifndef _WIN32
        // Gives the old file known permission bits, which the saved file is then checked to carry.
        ASSERT_EQ(::chmod("old", 0640), 0);
#endif

        c.save(table, "old");

        EXPECT_TRUE(sameBytes(readFile("old"), c.expected));
#ifndef _WIN32
        struct stat status {};
        ASSERT_EQ(::stat("old", &status), 0);
        // The mask 07777 keeps the permission, set-id and sticky bits and drops the file-type bits
        // of st_mode.
        EXPECT_EQ(status.st_mode & 07777, 0640u);
#endif
        // Only the saved file may remain in the scratch folder, so any leftover temporary file
        // would show here.
        EXPECT_EQ(testsupport::listFolder("."), std::vector<std::string>{"old"});
    }
}

// A load stores its bytes only when all have arrived: a short file leaves the
// table as it was, a long one gives up only its leading bytes.
TEST_F(CarFiles, LoadsFromFilesOfEveryLength) {
    enum class Load { carFile, allCarsFile, defaults };
    struct Case {
        const char* what;
        Load load;
        std::size_t fileSize;
        bool complete;
    };
    // A load is complete once the file reaches the size it needs: 176 bytes for a car file, 5984
    // for an all-cars or defaults file. Longer files load too; shorter ones must throw and change
    // nothing.
    const Case cases[] = {
        {"car file, 200 bytes", Load::carFile, 200, true},
        {"car file, 176 bytes", Load::carFile, 176, true},
        {"car file, 175 bytes", Load::carFile, 175, false},
        {"car file, 100 bytes", Load::carFile, 100, false},
        {"car file, name area only", Load::carFile, 24, false},
        {"car file, empty", Load::carFile, 0, false},
        {"all-cars file, 6000 bytes", Load::allCarsFile, 6000, true},
        {"all-cars file, one car file", Load::allCarsFile, 176, false},
        {"all-cars file, one byte short", Load::allCarsFile, 5983, false},
        {"all-cars file, empty", Load::allCarsFile, 0, false},
        {"defaults, 5984 bytes", Load::defaults, 5984, true},
        {"defaults, one car file", Load::defaults, 176, false},
    };
    constexpr int car = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is filler from another seed than the table's, so stored file bytes can be told
        // from the table's own.
        const Bytes file = testsupport::filler(c.fileSize, 46);
        // loadDefaults takes a folder and finds vnt_cars.all there, while the other loads take the
        // file name itself.
        const fs::path name = c.load == Load::defaults ? "vnt_cars.all" : "user file";
        writeFile(name, file);
        CarTable table = testsupport::patternedTable(47);
        Bytes expected = bytesOf(table);
        // A complete car-file load changes only car 9's spec bytes. Complete table loads take the
        // file's first CarTableSize bytes, so a 6000-byte file gives up bytes 0 to 5983 and its
        // last 16 are ignored.
        if (c.complete && c.load == Load::carFile)
            std::copy(file.begin() + CarNameSize, file.begin() + CarRecordSize,
                      expected.begin() + car * CarRecordSize + CarNameSize);
        else if (c.complete)
            std::copy_n(file.begin(), CarTableSize, expected.begin());

        // The message stays empty unless the load throws an IoError.
        std::string message;
        try {
            switch (c.load) {
            case Load::carFile:
                loadCarFile(table, car, name);
                break;
            case Load::allCarsFile:
                loadAllCarsFile(table, name);
                break;
            case Load::defaults:
                loadDefaults(table, folder());
                break;
            }
        } catch (const IoError& error) {
            message = error.what();
        }

        EXPECT_EQ(message, c.complete ? "" : "Read beyond end of file");
        EXPECT_TRUE(sameBytes(bytesOf(table), expected));
        // A load must leave the file it read as it was.
        EXPECT_TRUE(sameBytes(readFile(name), file));
        fs::remove(name);
    }
}

// The defaults come from the named game folder, vnt_cars.all in whatever
// case; the current folder's vnt_cars.all is never read, not even when the
// game's is missing.
TEST_F(CarFiles, DefaultsComeFromTheNamedGameFolderWhateverTheCurrentFolderHolds) {
    // This file holds a different table in the current folder. Had loadDefaults read it, the table
    // would hold these seed-48 bytes rather than the game folder's.
    writeFile("vnt_cars.all", testsupport::filler(CarTableSize, 48));
    const fs::path gameFolder = folder() / "game";
    const Bytes defaults = testsupport::filler(CarTableSize, 49);
    // An empty name stands for the case with no defaults file; the upper-case name checks that the
    // file is found whatever the case of its name.
    for (const char* name : {"vnt_cars.all", "VNT_CARS.ALL", ""}) {
        SCOPED_TRACE(*name ? name : "no defaults file");
        // The folder is emptied and made again so that each case's folder holds only its own file.
        fs::remove_all(gameFolder);
        fs::create_directory(gameFolder);
        if (*name) writeFile(gameFolder / name, defaults);
        const CarTable before = testsupport::patternedTable(50);
        CarTable table = before;

        std::string message;
        try {
            loadDefaults(table, gameFolder);
        } catch (const IoError& error) {
            message = error.what();
        }

        EXPECT_EQ(message, *name ? "" : "File not found");
        EXPECT_TRUE(sameBytes(bytesOf(table), *name ? defaults : bytesOf(before)));
    }
}

}  // namespace
