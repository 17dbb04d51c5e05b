// The record layout, the field codec, the list text, the block operations and
// the byte views of the in-memory car table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardata/car_fields.h"
#include "cardata/car_table.h"
#include "test_support.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::bytesOf;
using testsupport::patternedTable;
using testsupport::sameBytes;

namespace {

// Each field has to appear once in carFields, be reachable back through fieldInfo, and have a
// range from zero or more up to a maximum that its bytes can store.
TEST(CarFields, NameEachFieldOnceWithARangeItsBytesHold) {
    for (const CarFieldInfo& info : carFields) {
        SCOPED_TRACE(std::string(info.key));
        // Counts the entries whose field member equals this one, using the member pointer as a
        // projection, so a field listed twice gives 2.
        EXPECT_EQ(std::ranges::count(carFields, info.field, &CarFieldInfo::field), 1);
        // Comparing addresses checks that fieldInfo hands back the entry inside carFields itself.
        EXPECT_EQ(&fieldInfo(info.field), &info);
        EXPECT_LE(0, info.minimum);
        EXPECT_LT(info.minimum, info.maximum);
        // fieldLimit gives the largest value the field's bytes hold, so a one-byte field cannot
        // claim a maximum above what a single byte stores.
        EXPECT_LE(static_cast<unsigned>(info.maximum), fieldLimit(info.field));
        // A choice names every value of its range, from 0; the other kinds name none.
        EXPECT_EQ(info.names.size(), info.kind == FieldKind::choice ? static_cast<std::size_t>(info.maximum) + 1 : 0u);
    }
}

// Walks every byte of a record; fieldAt must map each byte of a field, including the second byte
// of a two-byte field, back to that field, and return null for every other byte.
TEST(CarFields, FieldAtKnowsEveryByteOfAFieldAndNoOther) {
    std::size_t fieldBytes = 0;
    for (std::size_t offset = 0; offset < CarRecordSize; ++offset) {
        const CarFieldInfo* info = fieldAt(offset);
        if (info == nullptr) continue;
        ++fieldBytes;
        EXPECT_GE(offset, fieldOffset(info->field)) << offset;
        EXPECT_LT(offset, fieldOffset(info->field) + fieldWidth(info->field)) << offset;
    }
    // The layout in the codec table gives 12: drive, gears and the four gear acceleration bytes
    // take one byte each, and mass, max RPM and horse power take two each.
    EXPECT_EQ(fieldBytes, 12u);
    // Offset 121 is the high byte of horse power, which starts at 120.
    EXPECT_EQ(fieldAt(121)->field, CarField::horsePower);
    // Offset 118 sits in the gap between max RPM (116 and 117) and horse power (120).
    EXPECT_EQ(fieldAt(118), nullptr);
    // Offset 23 is the last name byte, because the spec block and drive start at 24.
    EXPECT_EQ(fieldAt(23), nullptr);
}

// A value-initialised table must be all zero bytes, so every field of every car reads 0.
TEST(CarTable, ValueInitialisedTableIsZerosAndEveryFieldReadsZero) {
    const CarTable table{};
    EXPECT_TRUE(sameBytes(bytesOf(table), Bytes(CarTableSize, 0)));
    for (int car = 0; car < CarCount; ++car)
        for (const CarFieldInfo& info : carFields)
            EXPECT_EQ(readField(record(table, car), info.field), 0u) << "car " << car;
}

// One row per store: the value handed to writeField, the bytes it must leave in the record, and
// what readField then returns.
struct CodecCase {
    const char* what;
    CarField field;
    std::size_t recordOffset;  // written out here, not taken from the enumerator
    int width;
    std::int32_t stored;
    std::uint8_t low;
    std::uint8_t high;  // only for 16-bit fields
    // Differs from stored whenever the value wraps or is negative, as the rows below show.
    unsigned readBack;
};

// The negative rows matter: the high byte comes from a division rounded
// toward zero, so they differ from the 16-bit two's complement.
const CodecCase CodecCases[] = {
    {"horse power 4500", CarField::horsePower, 120, 2, 4500, 148, 17, 4500},
    {"max RPM 65536 wraps", CarField::maxRpm, 116, 2, 65536, 0, 0, 0},
    {"max RPM 70000 wraps", CarField::maxRpm, 116, 2, 70000, 112, 17, 4464},
    {"horse power -1", CarField::horsePower, 120, 2, -1, 255, 0, 255},
    {"horse power -300", CarField::horsePower, 120, 2, -300, 212, 255, 65492},
    {"horse power -256", CarField::horsePower, 120, 2, -256, 0, 255, 65280},
    {"gears 256", CarField::gearsNumber, 28, 1, 256, 0, 0, 0},
    {"gears -1", CarField::gearsNumber, 28, 1, -1, 255, 0, 255},
    {"drive 300", CarField::drive, 24, 1, 300, 44, 0, 44},
    {"mass 1234", CarField::mass, 76, 2, 1234, 210, 4, 1234},
    {"1st short 7", CarField::firstGearAccelShort, 100, 1, 7, 7, 0, 7},
    {"last short 200", CarField::lastGearAccelShort, 104, 1, 200, 200, 0, 200},
    {"1st long 1", CarField::firstGearAccelLong, 108, 1, 1, 1, 0, 1},
    {"last long 255", CarField::lastGearAccelLong, 112, 1, 255, 255, 0, 255},
};

// Worked example: -300 stores the low byte 212 and the high byte -300/256 = -1, kept as 255, so it
// reads back as 255*256+212 = 65492, whereas 16-bit two's complement would be 65236. For -1 the
// high byte is 0, so it reads 255.
TEST(CarTable, WriteFieldStoresExactBytesAndTouchesNothingElse) {
    constexpr int car = 9;
    for (const CodecCase& c : CodecCases) {
        SCOPED_TRACE(c.what);
        CarTable table = patternedTable(1);
        // Car 9 rather than car 0, so any wrong record stride shows up.
        const std::size_t at = car * CarRecordSize + c.recordOffset;
        // The old bytes are the complement of the new ones, so a store that
        // does not happen cannot go unnoticed.
        tableBytes(table)[at] = static_cast<std::uint8_t>(~c.low);
        // The second byte is primed only for two-byte fields; for one-byte fields the following
        // byte must stay as it is.
        if (c.width == 2) tableBytes(table)[at + 1] = static_cast<std::uint8_t>(~c.high);
        // Snapshot taken after priming, so only the field's own bytes may change.
        Bytes expected = bytesOf(table);
        expected[at] = c.low;
        if (c.width == 2) expected[at + 1] = c.high;

        writeField(record(table, car), c.field, c.stored);

        EXPECT_TRUE(sameBytes(bytesOf(table), expected));
        // readBack comes from the stored bytes, low byte first, so 70000 comes back as 17*256+112
        // = 4464.
        EXPECT_EQ(readField(record(table, car), c.field), c.readBack);
    }
}

// listText drops every zero byte of the 24-byte name, wherever it stands, instead of stopping at
// the first one.
TEST(CarTable, ListTextSkipsZeroBytesWherever) {
    struct Case {
        const char* what;
        std::string name;  // padded with zeros to 24 bytes
        std::string expected;
    };
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWX";
    // Bytes above 0x7F have to pass through unchanged.
    const std::string high = "\xC4\xD6\xDC";
    const Case cases[] = {
        {"zero inside", std::string("AB\0C", 4), "ABC"},
        {"zeros first", std::string("\0\0XY", 4), "XY"},
        {"24 non-zero bytes", full, full},
        {"all zero", "", ""},
        {"code page bytes kept", high, high},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A zero record, so the bytes past the copied name stay zero.
        CarRecord car{};
        std::copy(c.name.begin(), c.name.end(), car.name.begin());
        // If listText read beyond the name it would pick up 'A' bytes from the spec block.
        car.spec.fill(0x41);  // the spec block is no part of the name
        EXPECT_EQ(listText(car), c.expected);
    }
}

// Copying or exchanging a car with itself must leave every byte of the table as it was.
TEST(CarTable, CopyAndExchangeWithTheSameCarChangeNothing) {
    CarTable table = patternedTable(2);
    const Bytes before = bytesOf(table);
    copySpec(table, 7, 7);
    EXPECT_TRUE(sameBytes(bytesOf(table), before));
    exchangeSpec(table, 7, 7);
    EXPECT_TRUE(sameBytes(bytesOf(table), before));
}

TEST(CarTable, CopySpecReplacesOnlyTheTargetsSpecBlock) {
    CarTable table = patternedTable(3);
    const CarTable before = table;

    copySpec(table, 5, 12);

    for (int car = 0; car < CarCount; ++car) {
        SCOPED_TRACE("car " + std::to_string(car));
        // Only car 12 takes car 5's spec block; every name stays its own.
        const int specFrom = car == 12 ? 5 : car;
        EXPECT_TRUE(sameBytes(bytesOf(specBytes(table, car)), bytesOf(specBytes(before, specFrom))));
        EXPECT_EQ(record(table, car).name, record(before, car).name);
    }
}

TEST(CarTable, ExchangeSpecSwapsSpecBlocksKeepsNamesAndTwiceRestores) {
    CarTable table = patternedTable(4);
    const CarTable before = table;

    exchangeSpec(table, 3, 20);

    for (int car = 0; car < CarCount; ++car) {
        SCOPED_TRACE("car " + std::to_string(car));
        // Cars 3 and 20 swap spec blocks and all other cars keep theirs.
        const int specFrom = car == 3 ? 20 : car == 20 ? 3 : car;
        EXPECT_TRUE(sameBytes(bytesOf(specBytes(table, car)), bytesOf(specBytes(before, specFrom))));
        EXPECT_EQ(record(table, car).name, record(before, car).name);
    }

    // A second exchange of the same pair restores the whole table byte for byte.
    exchangeSpec(table, 3, 20);
    EXPECT_TRUE(sameBytes(bytesOf(table), bytesOf(before)));
}

TEST(CarTable, ByteViewsLieOverTheOneTable) {
    CarTable table{};
    const CarTable& constTable = table;
    // Every view has to point into this one object; records must follow one another with no gap
    // between them.
    const std::uint8_t* start = reinterpret_cast<const std::uint8_t*>(&table);

    EXPECT_EQ(tableBytes(table).data(), start);
    EXPECT_EQ(tableBytes(table).size(), CarTableSize);
    EXPECT_EQ(tableBytes(constTable).data(), start);
    for (int car : {0, 9, 33}) {
        SCOPED_TRACE("car " + std::to_string(car));
        EXPECT_EQ(recordBytes(table, car).data(), start + car * CarRecordSize);
        EXPECT_EQ(recordBytes(table, car).size(), CarRecordSize);
        EXPECT_EQ(recordBytes(constTable, car).data(), start + car * CarRecordSize);
        // The spec view starts right after the name, CarNameSize bytes into the record.
        EXPECT_EQ(specBytes(table, car).data(), start + car * CarRecordSize + CarNameSize);
        EXPECT_EQ(specBytes(table, car).size(), CarSpecSize);
        EXPECT_EQ(specBytes(constTable, car).data(), start + car * CarRecordSize + CarNameSize);
        // The const and non-const overloads have to return the same record, not copies.
        EXPECT_EQ(&record(table, car), &record(constTable, car));
    }

    // Writes through each view reach the record that the field operations see.
    specBytes(table, 9)[0] = 1;                         // drive
    // Record offset 28 is the gears byte, the same offset as in the codec table.
    recordBytes(table, 9)[28] = 6;                      // gears
    // The low byte comes first, so 0x34 then 0x12 reads back as 0x1234.
    tableBytes(table)[9 * CarRecordSize + 120] = 0x34;  // horse power, low byte
    tableBytes(table)[9 * CarRecordSize + 121] = 0x12;  // horse power, high byte
    EXPECT_EQ(readField(record(table, 9), CarField::drive), 1u);
    EXPECT_EQ(readField(record(table, 9), CarField::gearsNumber), 6u);
    EXPECT_EQ(readField(record(table, 9), CarField::horsePower), 0x1234u);
    // Car 8 stays zero, so writes through car 9's views did not spill into the record before it.
    EXPECT_EQ(readField(record(table, 8), CarField::drive), 0u);
}

}  // namespace
