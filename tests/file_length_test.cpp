// Loads of car files, all-cars files and the defaults file from files of every
// length up to a little beyond the largest format: each load takes exactly its
// bytes or fails with "Read beyond end of file" without touching the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cardata/car_files.h"
#include "cardata/car_table.h"
#include "cardata/io_error.h"
#include "test_support.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::bytesOf;
using testsupport::sameBytes;

namespace {

namespace fs = std::filesystem;

using FileLengths = testsupport::InScratchFolder;

TEST_F(FileLengths, EveryLengthLoadsWholeOrFailsWithoutChangingTheTable) {
    constexpr int car = 17;
    constexpr std::size_t longest = 6000;
    struct Case {
        const char* what;
        fs::path file;
        std::size_t fullSize;     // a shorter file cannot be loaded
        std::size_t skipped;      // leading file bytes that the load passes over
        std::size_t tableOffset;  // where file byte `skipped` lands in the table
        std::function<void(CarTable&)> load;
    };
    const Case cases[] = {
        {"car file", "user.cAB", CarRecordSize, CarNameSize, car * CarRecordSize + CarNameSize,
         [](CarTable& table) { loadCarFile(table, car, "user.cAB"); }},
        {"all-cars file", "user.acf", CarTableSize, 0, 0, [](CarTable& table) { loadAllCarsFile(table, "user.acf"); }},
        {"defaults file", "vnt_cars.all", CarTableSize, 0, 0, [](CarTable& table) { loadDefaults(table, "."); }},
    };

    const CarTable before = testsupport::patternedTable(61);
    const Bytes beforeBytes = bytesOf(before);
    auto sweep = [&](const Case& c) {
        // File byte p would land on table byte `landing + p`.
        const std::size_t landing = c.tableOffset - c.skipped;
        Bytes file;
        file.reserve(longest);
        for (std::size_t length = 0; length <= longest && !HasFailure(); ++length) {
            SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(length) + " bytes");
            // Each length has content of its own, and every byte that could
            // reach the table differs from the table byte it would replace,
            // so one stray byte stored shows.
            file.resize(length);
            for (std::size_t p = 0; p < length; ++p) {
                const std::uint8_t base = p < c.fullSize ? beforeBytes[landing + p] : 0;
                file[p] = static_cast<std::uint8_t>(base ^ (1 + (p * 7 + length) % 255));
            }
            testsupport::writeFile(c.file, file);

            CarTable table = before;
            std::string message;
            try {
                c.load(table);
            } catch (const IoError& error) {
                message = error.what();
            }

            Bytes expected = beforeBytes;
            const bool complete = length >= c.fullSize;
            if (complete)
                std::copy(file.begin() + static_cast<std::ptrdiff_t>(c.skipped),
                          file.begin() + static_cast<std::ptrdiff_t>(c.fullSize),
                          expected.begin() + static_cast<std::ptrdiff_t>(c.tableOffset));
            EXPECT_EQ(message, complete ? "" : "Read beyond end of file");
            const Bytes after = bytesOf(table);
            // The plain comparison first: sameBytes is slow in a debug build.
            if (after != expected) {
                EXPECT_TRUE(sameBytes(after, expected));
            }
        }
    };
    // The loads read one byte per call, which makes each sweep long; the three
    // use files of their own and run side by side.
    std::vector<std::thread> sweeps;
    for (const Case& c : cases) sweeps.emplace_back(sweep, std::cref(c));
    for (std::thread& running : sweeps) running.join();
}

}  // namespace
