// The start-up load out of vnt.exe: which bytes reach the table and exactly
// which notifications the car list receives, for files that end anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "cardata/car_load.h"
#include "cardata/car_table.h"
#include "cardata/io_error.h"
#include "test_support.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::bytesOf;
using testsupport::sameBytes;

namespace {

namespace fs = std::filesystem;

// Keeps every notification as text, so that a mismatch prints readably.
class RecordingListener {
public:
    void carBegins(int carIndex) { calls.push_back(begins(carIndex)); }
    void nameByte(int carIndex, int position, std::uint8_t value) { calls.push_back(name(carIndex, position, value)); }
    static std::string begins(int car) { return "begins " + std::to_string(car); }
    static std::string name(int car, int position, std::uint8_t value) {
        return "name " + std::to_string(car) + " " + std::to_string(position) + " = " + std::to_string(value);
    }
    std::vector<std::string> calls;
};

// What a load must tell when n table bytes are in the file: carBegins for the
// cars 0 to n / 176 (all 34 for a whole table) and nameByte for every name
// byte among the first n table bytes.
std::vector<std::string> expectedCalls(std::size_t n, const Bytes& tableImage) {
    std::vector<std::string> calls;
    const int lastCar = std::min<int>(CarCount - 1, static_cast<int>(n / CarRecordSize));
    for (int car = 0; car <= lastCar; ++car) {
        calls.push_back(RecordingListener::begins(car));
        for (std::size_t position = 0; position < CarNameSize; ++position) {
            const std::size_t at = car * CarRecordSize + position;
            if (at < n) calls.push_back(RecordingListener::name(car, static_cast<int>(position), tableImage[at]));
        }
    }
    return calls;
}

class LoadCarTable : public testsupport::InScratchFolder {
protected:
    // A whole executable with room to spare after the table; each case writes
    // a leading part of it. Some name bytes are zero, which must be told too.
    LoadCarTable() : game_(testsupport::filler(CarTableEnd + 4096, 11)) {
        game_[CarTableOffset + 2] = 0;
        game_[CarTableOffset + 3 * CarRecordSize + 4] = 0;
    }
    const Bytes& game() const { return game_; }
    Bytes tableImage() const { return Bytes(game_.begin() + CarTableOffset, game_.begin() + CarTableEnd); }
    // Unlike the file's table in every byte.
    CarTable earlierTable() const { return testsupport::tableOf(testsupport::complement(tableImage())); }

private:
    Bytes game_;
};

TEST_F(LoadCarTable, FileEndingAnywhereLoadsWhatIsThereAndTellsExactlyThat) {
    struct Case {
        const char* what;
        std::size_t fileSize;
    };
    const Case cases[] = {
        {"empty file", 0},
        {"ends where the table begins", CarTableOffset},
        {"ends 10 bytes into record 3", CarTableOffset + 3 * CarRecordSize + 10},
        {"ends right after record 5", CarTableOffset + 6 * CarRecordSize},
        {"ends with the table", CarTableEnd},
        {"goes on after the table", CarTableEnd + 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile("vnt.exe", {game().data(), c.fileSize});
        const std::size_t n = c.fileSize > CarTableOffset ? std::min(c.fileSize - CarTableOffset, CarTableSize) : 0;
        CarTable table = earlierTable();
        Bytes expectedTable = bytesOf(table);
        std::copy_n(game().begin() + CarTableOffset, n, expectedTable.begin());
        RecordingListener listener;

        std::string message;
        try {
            loadCarTable(table, listener, folder());
        } catch (const IoError& error) {
            message = error.what();
        }

        EXPECT_EQ(message, n < CarTableSize ? "Read beyond end of file" : "");
        EXPECT_TRUE(sameBytes(bytesOf(table), expectedTable));
        EXPECT_EQ(listener.calls, expectedCalls(n, tableImage()));
        EXPECT_FALSE(testsupport::isOpenHere("vnt.exe"));
    }
}

TEST_F(LoadCarTable, MissingFileTellsNothingAndLeavesTheTable) {
    CarTable table = earlierTable();
    const Bytes before = bytesOf(table);
    RecordingListener listener;

    try {
        loadCarTable(table, listener, folder());
        ADD_FAILURE() << "loaded without vnt.exe";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_TRUE(sameBytes(bytesOf(table), before));
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(std::filesystem::exists("vnt.exe"));
}

// The table comes from the named game folder, its vnt.exe in whatever case;
// a vnt.exe of the current folder is never read, not even when the game's is
// missing.
TEST_F(LoadCarTable, ReadsTheNamedGameFolderWhateverTheCurrentFolderHolds) {
    testsupport::writeFile("vnt.exe", testsupport::filler(CarTableEnd, 12));
    const fs::path gameFolder = folder() / "game";
    for (const char* name : {"vnt.exe", "VNT.EXE", ""}) {
        SCOPED_TRACE(*name ? name : "no executable");
        fs::remove_all(gameFolder);
        fs::create_directory(gameFolder);
        if (*name) testsupport::writeFile(gameFolder / name, game());
        CarTable table = earlierTable();
        RecordingListener listener;

        std::string message;
        try {
            loadCarTable(table, listener, gameFolder);
        } catch (const IoError& error) {
            message = error.what();
        }

        EXPECT_EQ(message, *name ? "" : "File not found");
        EXPECT_TRUE(sameBytes(bytesOf(table), *name ? tableImage() : bytesOf(earlierTable())));
        EXPECT_EQ(listener.calls, *name ? expectedCalls(CarTableSize, tableImage()) : std::vector<std::string>{});
    }
}

// The window's listener may fail too; its failure ends the load as it stands.
TEST_F(LoadCarTable, ListenerFailureEndsTheLoadAndClosesTheFile) {
    struct ListenerFailed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    struct FailingListener : RecordingListener {
        void nameByte(int carIndex, int position, std::uint8_t value) {
            RecordingListener::nameByte(carIndex, position, value);
            if (carIndex == 2 && position == 5) throw ListenerFailed("list is full");
        }
    };
    testsupport::writeFile("vnt.exe", game());
    CarTable table = earlierTable();
    Bytes expectedTable = bytesOf(table);
    // Byte 5 of car 2 was stored before the listener heard of it.
    const std::size_t stored = 2 * CarRecordSize + 6;
    std::copy_n(game().begin() + CarTableOffset, stored, expectedTable.begin());
    FailingListener listener;

    EXPECT_THROW(loadCarTable(table, listener, folder()), ListenerFailed);

    EXPECT_TRUE(sameBytes(bytesOf(table), expectedTable));
    EXPECT_EQ(listener.calls, expectedCalls(stored, tableImage()));
    EXPECT_FALSE(testsupport::isOpenHere("vnt.exe"));
}

}  // namespace
