// Telling file kinds by size, reading cars of any kind, the field-by-field
// comparison, and tuning files made, read, checked and applied, all without
// starting a process.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cardata/any_car_file.h"
#include "cardata/car_diff.h"
#include "cardata/car_fields.h"
#include "cardata/tuning.h"
#include "test_support.h"

namespace {

using namespace cardata;
using namespace testsupport;

// Wraps a table as cars of the given kind, so that the comparison and tuning functions can be
// tried on tables built in memory, with no file read.
Cars carsOf(CarFileKind kind, const CarTable& table) {
    Cars cars;
    cars.kind = kind;
    cars.table = table;
    return cars;
}

// Takes only the records that the cars count: count() times CarRecordSize bytes from the table's
// start. A car file counts one car, so only its first record (176 bytes, the size the kind message
// gives) is compared and whatever the rest of its table holds is ignored; a table or an executable
// gives all of it.
Bytes bytesOfCars(const Cars& cars) {
    return bytesOf(tableBytes(cars.table).first(static_cast<std::size_t>(cars.count()) * CarRecordSize));
}

// The sizes come from the message checked below: exactly 176 bytes is a car file, exactly 5984 an
// all-cars file, and 1864812 or more an executable; nothing but the size decides.
TEST(CarFileKinds, AreToldBySizeAlone) {
    EXPECT_EQ(carFileKindOfSize(CarRecordSize), CarFileKind::carFile);
    EXPECT_EQ(carFileKindOfSize(CarTableSize), CarFileKind::allCarsFile);
    EXPECT_EQ(carFileKindOfSize(CarTableEnd), CarFileKind::gameExecutable);
    EXPECT_EQ(carFileKindOfSize(2'000'000), CarFileKind::gameExecutable);
    // Zero, and one byte beside each accepted size: one past a record, one short of a table, one
    // short of the smallest executable. Each must throw WrongFileKind.
    for (std::uintmax_t size : {std::uintmax_t{0}, CarRecordSize + 1, CarTableSize - 1, CarTableEnd - 1}) {
        try {
            carFileKindOfSize(size);
            // Reached only when no exception was thrown, so a size that was given a kind fails the
            // test instead of passing silently.
            ADD_FAILURE() << size << " bytes were taken for a kind";
        } catch (const WrongFileKind& error) {
            // The message must match in full, with the file's own size at its end.
            EXPECT_EQ(std::string(error.what()),
                      "not a car file (176 bytes), an all-cars file (5984 bytes) or a game executable (at least "
                      "1864812 bytes): it has " +
                          std::to_string(size) + " bytes");
        }
    }
}

// Writes the same table as the three kinds of file and expects each to give it back, so each
// reader must take the records from their own place: the whole of an all-cars file, the one record
// of a car file, and the bytes at CarTableOffset of an executable.
TEST(CarFileKinds, EachIsReadFromItsPlace) {
    const TempFolder folder;
    const CarTable table = patternedTable(11);
    // Filler all round, with 300 bytes past CarTableEnd, so the table sits inside other bytes
    // rather than at the file's start or end.
    Bytes exe = filler(CarTableEnd + 300, 12);
    std::ranges::copy(tableBytes(table), exe.begin() + CarTableOffset);
    // The car file is record 7 alone, which the reading must give back as its only car.
    writeFile(folder.path() / "car", recordBytes(table, 7));
    writeFile(folder.path() / "all", tableBytes(table));
    writeFile(folder.path() / "exe", exe);

    const Cars car = readCars(folder.path() / "car");
    EXPECT_EQ(car.kind, CarFileKind::carFile);
    EXPECT_EQ(car.count(), 1);
    EXPECT_TRUE(sameBytes(bytesOfCars(car), bytesOf(recordBytes(table, 7))));
    for (const char* name : {"all", "exe"}) {
        const Cars cars = readCars(folder.path() / name);
        EXPECT_EQ(cars.count(), CarCount);
        EXPECT_TRUE(sameBytes(bytesOfCars(cars), bytesOf(table))) << name;
    }
    EXPECT_EQ(readCars(folder.path() / "exe").kind, CarFileKind::gameExecutable);
    // The same cars from the same bytes in memory.
    for (const char* name : {"car", "all", "exe"}) {
        const Cars read = readCars(folder.path() / name);
        const Cars inMemory = carsOfBytes(readFile(folder.path() / name));
        EXPECT_EQ(inMemory.kind, read.kind) << name;
        EXPECT_TRUE(sameBytes(bytesOfCars(inMemory), bytesOfCars(read))) << name;
    }
    // One byte short of an executable lies between the accepted sizes, so the in-memory route
    // refuses it as the path route does.
    EXPECT_THROW(carsOfBytes(Bytes(CarTableEnd - 1)), WrongFileKind);
}

// Flips five bits over two cars: a byte inside a field is told as that field, a byte in no field
// as an other byte, and a name byte as an other byte that also sets nameAreaDiffers.
TEST(CompareCars, TellsFieldsFromOtherBytesAndNameBytes) {
    const CarTable a = patternedTable(21);
    CarTable b = a;
    recordBytes(b, 3)[121] ^= 1;  // the high byte of the horse power
    recordBytes(b, 3)[24] ^= 1;   // the drive
    recordBytes(b, 3)[122] ^= 1;  // right after the horse power: no field
    recordBytes(b, 9)[0] ^= 1;    // the name area
    recordBytes(b, 9)[25] ^= 1;   // right after the drive: no field
    // An all-cars table is compared with an executable's: kinds that hold the whole table can be
    // mixed, and only a car file against a table is refused, as the last line checks.
    const std::vector<CarDifference> differences =
        compareCars(carsOf(CarFileKind::allCarsFile, a), carsOf(CarFileKind::gameExecutable, b));
    // Cars without a change are left out; the two that changed come in index order, 3 then 9.
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].carIndex, 3);
    // Byte 121 makes horsePower appear once in fields; the expected order puts drive, at byte 24,
    // before horsePower.
    EXPECT_EQ(differences[0].fields, (std::vector<CarField>{CarField::drive, CarField::horsePower}));
    // Only byte 122 remains: bytes that fall inside a named field are not listed again here.
    EXPECT_EQ(differences[0].otherBytes, (std::vector<std::size_t>{122}));
    EXPECT_FALSE(differences[0].nameAreaDiffers());
    EXPECT_EQ(differences[1].carIndex, 9);
    EXPECT_TRUE(differences[1].fields.empty());
    // Byte 0 of the name area is listed with the other bytes as well; nameAreaDiffers is true for
    // car 9 and false for car 3, whose changed bytes 24, 121 and 122 the test expects outside the
    // name area.
    EXPECT_EQ(differences[1].otherBytes, (std::vector<std::size_t>{0, 25}));
    EXPECT_TRUE(differences[1].nameAreaDiffers());
    EXPECT_THROW(compareCars(carsOf(CarFileKind::carFile, a), carsOf(CarFileKind::allCarsFile, a)), WrongFileKind);
}

// B is A with a few cars changed at random: fields set to any value their
// bytes hold, name bytes (zeros and C1 codes included) and other spec bytes.
CarTable changedAtRandom(const CarTable& a, std::mt19937& random, int cars) {
    // Starts from a copy, so bytes that no change below reaches stay as in A.
    CarTable b = a;
    // A number from 0 to limit - 1.
    auto below = [&random](unsigned limit) { return static_cast<unsigned>(random() % limit); };
    // From 0 to 5 changed cars, so a round can leave B equal to A and the round trip is then tried
    // on an empty tuning; the same car may be picked more than once.
    const int changedCars = static_cast<int>(below(6));
    for (int i = 0; i < changedCars; ++i) {
        // With `cars` 1, as for a car file, this is always car 0.
        const int car = static_cast<int>(below(static_cast<unsigned>(cars)));
        std::span<std::uint8_t> bytes = recordBytes(b, car);
        // Up to three field writes, each value from 0 to the field's limit inclusive, so the
        // largest value a field holds can be tried.
        for (unsigned n = below(4); n > 0; --n) {
            const CarFieldInfo& info = carFields[below(carFields.size())];
            writeField(record(b, car), info.field, static_cast<std::int32_t>(below(fieldLimit(info.field) + 1)));
        }
        // Up to two name bytes: one time in four a zero, otherwise a byte from 0x80 to 0xFF.
        for (unsigned n = below(3); n > 0; --n)
            bytes[below(CarNameSize)] = static_cast<std::uint8_t>(below(4) == 0 ? 0 : 0x80 + below(128));
        // Up to three spec bytes at any value; these may land inside a field, so a field can also
        // change through its raw bytes.
        for (unsigned n = below(4); n > 0; --n)
            bytes[CarNameSize + below(CarSpecSize)] = static_cast<std::uint8_t>(below(256));
    }
    return b;
}

// Makes the tuning from A to B and checks that it takes A to B, that its reverse takes B to A, and
// what checkTuning says on each side.
void expectRoundTrip(const Cars& a, const Cars& b) {
    // Reading back what tuningJson wrote means every later check also covers the file format, not
    // only the tuning in memory.
    const Tuning tuning = parseTuning(tuningJson(makeTuning(a, b)));
    const bool equal = bytesOfCars(a) == bytesOfCars(b);
    // A tuning holds cars only where the compared records differ, so it is empty exactly when the
    // counted bytes are equal.
    EXPECT_EQ(tuning.cars.empty(), equal);

    const TuningCheck onA = checkTuning(tuning, a);
    // On A every from value matches, so nothing conflicts; A counts as already applied only when B
    // equals A and the tuning is empty.
    EXPECT_EQ(onA.applied, equal);
    EXPECT_TRUE(onA.conflicts.empty());
    Cars forward = a;
    applyTuning(tuning, forward);
    // Applying to a copy of A must give exactly B's record bytes, and the result must then count
    // as applied.
    EXPECT_TRUE(sameBytes(bytesOfCars(forward), bytesOfCars(b)));
    EXPECT_TRUE(checkTuning(tuning, forward).applied);

    // The reversed tuning goes from B to A, so on B it finds no conflict and applying it restores
    // A byte for byte.
    const Tuning back = reversed(tuning);
    EXPECT_TRUE(checkTuning(back, b).conflicts.empty());
    Cars backward = b;
    applyTuning(back, backward);
    EXPECT_TRUE(sameBytes(bytesOfCars(backward), bytesOfCars(a)));
}

TEST(Tuning, RoundTripsOverRandomTablePairs) {
    // A fixed seed makes every run try the same pairs, so a failing round can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A different patterned table each round, so the changes are tried over varied starting
        // bytes.
        const CarTable a = patternedTable(static_cast<std::uint32_t>(round));
        const CarTable b = changedAtRandom(a, random, CarCount);
        // A as an all-cars file and B as an executable, both counting every car.
        expectRoundTrip(carsOf(CarFileKind::allCarsFile, a), carsOf(CarFileKind::gameExecutable, b));
        // Stops at the first failing round so that one fault does not repeat its messages for
        // every later round; the scoped trace names that round.
        if (HasFailure()) return;
    }
}

// The same round trip on single records: with one car, changedAtRandom changes only car 0, and
// both sides count one record.
TEST(Tuning, RoundTripsOverRandomCarFilePairs) {
    std::mt19937 random(5);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Seeds from 1000 up, apart from the 0 to 299 that the table test uses.
        const CarTable a = patternedTable(static_cast<std::uint32_t>(round + 1000));
        const CarTable b = changedAtRandom(a, random, 1);
        expectRoundTrip(carsOf(CarFileKind::carFile, a), carsOf(CarFileKind::carFile, b));
        if (HasFailure()) return;
    }
}

// Checks the exact text: name bytes come out as UTF-8, and cars, fields and byte changes are
// written in a fixed order.
TEST(Tuning, JsonNamesEachChangeWithItsPlaceAndNamesInUtf8) {
    CarTable a = patternedTable(3);
    // Byte 0xE9 in the record is expected to appear in the JSON as U+00E9.
    setName(record(a, 5), "Caf\xE9");
    CarTable b = a;
    writeField(record(b, 5), CarField::horsePower, 380);
    writeField(record(b, 5), CarField::drive, 1);
    // The byte right after the four of "Caf\xE9" becomes 0x80 and lengthens the name: the expected
    // name "to" ends in U+20AC, and the same byte is also listed under bytes with from 0 and to
    // 128.
    recordBytes(b, 5)[4] = 0x80;
    // Whatever patternedTable put at byte 30, B holds one more as a byte (255 becomes 0); the
    // expected text reads both values from the tables.
    recordBytes(b, 5)[30] = static_cast<std::uint8_t>(recordBytes(a, 5)[30] + 1);
    // A's drive and horse power are set after B was copied from it, giving from values 0 and 350
    // against B's 1 and 380.
    writeField(record(a, 5), CarField::drive, 0);
    writeField(record(a, 5), CarField::horsePower, 350);
    const std::string json =
        tuningJson(makeTuning(carsOf(CarFileKind::allCarsFile, a), carsOf(CarFileKind::allCarsFile, b)));
    const std::string from30 = std::to_string(recordBytes(a, 5)[30]);
    const std::string to30 = std::to_string(recordBytes(b, 5)[30]);
    // Fields are expected in the order drive then horsePower, and byte changes in offset order, 4
    // before 30.
    EXPECT_EQ(json,
              "{\n"
              "  \"format\": \"vantorra-tuning\",\n"
              "  \"version\": 1,\n"
              "  \"cars\": [\n"
              "    {\n"
              "      \"car\": 5,\n"
              "      \"name\": {\"from\": \"Caf\u00E9\", \"to\": \"Caf\u00E9\u20AC\"},\n"
              "      \"fields\": {\n"
              "        \"drive\": {\"from\": 0, \"to\": 1},\n"
              "        \"horsePower\": {\"from\": 350, \"to\": 380}\n"
              "      },\n"
              "      \"bytes\": [\n"
              "        {\"offset\": 4, \"from\": 0, \"to\": 128},\n"
              "        {\"offset\": 30, \"from\": " +
                  from30 + ", \"to\": " + to30 +
                  "}\n"
                  "      ]\n"
                  "    }\n"
                  "  ]\n"
                  "}\n");
    // An empty tuning still writes format and version, with an empty cars array.
    EXPECT_EQ(tuningJson(Tuning{}), "{\n  \"format\": \"vantorra-tuning\",\n  \"version\": 1,\n  \"cars\": []\n}\n");
}

// Car 5 named "Fennick S" with 350 horse power; the tuning takes it to 380
// and changes spec byte 30 from 7 to 8.
class TuningCheckTest : public ::testing::Test {
protected:
    // The member table is built before SetUp runs, so these writes change car 5 of
    // patternedTable(8). The tuning entry gives car index, name from and to, field changes as
    // field, from, to, and byte changes as offset, from, to.
    void SetUp() override {
        setName(record(table, 5), "Fennick S");
        writeField(record(table, 5), CarField::horsePower, 350);
        recordBytes(table, 5)[30] = 7;
        tuning.cars.push_back({5, "Fennick S", "Fennick S", {{CarField::horsePower, 350, 380}}, {{30, 7, 8}}});
    }
    // Each test copies this table before changing it, so it stays as the tuning's from side.
    CarTable table = patternedTable(8);
    Tuning tuning;
};

// The tuning is checked against six states of car 5, each made from a fresh copy of the fixture's
// table.
TEST_F(TuningCheckTest, TellsConflictsAppliedAndApplicable) {
    struct Case {
        std::string what;
        std::function<void(CarRecord&)> change;
        bool applied;
        std::vector<std::string> conflicts;  // subject: expected, found
    };
    // In the already-applied case every from value that differs is still listed as a conflict, yet
    // applied is expected true; half applied finds only one of the two to values, so it is neither
    // applied nor free of conflicts.
    const std::vector<Case> cases = {
        {"as the tuning starts", [](CarRecord&) {}, false, {}},
        {"already applied",
         [](CarRecord& car) {
             writeField(car, CarField::horsePower, 380);
             // spec holds the record's bytes after the name area, so record byte 30 is spec index
             // 30 - CarNameSize.
             car.spec[30 - CarNameSize] = 8;
         },
         true,
         {"horse power: 350, 380", "byte 30: 7, 8"}},
        {"a field differs",
         [](CarRecord& car) { writeField(car, CarField::horsePower, 360); },
         false,
         {"horse power: 350, 360"}},
        {"the name differs", [](CarRecord& car) { setName(car, "Gorran"); }, false, {"name: Fennick S, Gorran"}},
        {"an other byte differs", [](CarRecord& car) { car.spec[30 - CarNameSize] = 9; }, false, {"byte 30: 7, 9"}},
        {"half applied",
         [](CarRecord& car) { writeField(car, CarField::horsePower, 380); },
         false,
         {"horse power: 350, 380"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so one case's change does not reach the next.
        CarTable target = table;
        c.change(record(target, 5));
        const TuningCheck check = checkTuning(tuning, carsOf(CarFileKind::allCarsFile, target));
        EXPECT_EQ(check.applied, c.applied);
        std::vector<std::string> conflicts;
        for (const Conflict& conflict : check.conflicts) {
            // carName is the tuning's from name, not the target's: in the case that renames the
            // car to Gorran it is still Fennick S.
            EXPECT_EQ(conflict.carIndex, 5);
            EXPECT_EQ(conflict.carName, "Fennick S");
            conflicts.push_back(conflict.subject + ": " + conflict.expected + ", " + conflict.found);
        }
        // Conflicts are compared as a list, so their order counts: the field before the byte in
        // the already-applied case.
        EXPECT_EQ(conflicts, c.conflicts);
    }
}

// Apply does not check: horse power 360, which the tuning does not expect, is still overwritten
// with 380.
TEST_F(TuningCheckTest, ApplyWritesEveryToValueWhateverWasThere) {
    CarTable target = table;
    writeField(record(target, 5), CarField::horsePower, 360);
    Cars cars = carsOf(CarFileKind::gameExecutable, target);
    applyTuning(tuning, cars);
    CarTable expected = table;
    writeField(record(expected, 5), CarField::horsePower, 380);
    recordBytes(expected, 5)[30] = 8;
    // The whole table is compared, so apply must touch nothing but car 5's horse power and byte
    // 30.
    EXPECT_TRUE(sameBytes(bytesOf(cars.table), bytesOf(expected)));
}

// A car file holds its record at index 0, and a tuning of one car applies to it even though the
// tuning names car 5.
TEST_F(TuningCheckTest, ACarFileTakesATuningOfOneCarWhateverItsIndex) {
    // Zeroed, so only record 0 carries car 5's bytes; a car file counts that record alone.
    CarTable car{};
    record(car, 0) = record(table, 5);
    Cars carFile = carsOf(CarFileKind::carFile, car);
    EXPECT_TRUE(checkTuning(tuning, carFile).conflicts.empty());
    applyTuning(tuning, carFile);
    EXPECT_EQ(readField(record(carFile.table, 0), CarField::horsePower), 380u);

    Tuning two = tuning;
    // A second car makes the tuning unfit for a car file: check and apply both throw WrongFileKind
    // rather than pick one of the two.
    two.cars.push_back({6, "", "", {}, {{40, 1, 2}}});
    EXPECT_THROW(checkTuning(two, carFile), WrongFileKind);
    EXPECT_THROW(applyTuning(two, carFile), WrongFileKind);
    // With no cars there is nothing to find or conflict, so the car file counts as applied.
    EXPECT_TRUE(checkTuning(Tuning{}, carFile).applied);
}

// A minimal valid header around `car`, which is pasted in raw. The header is 53 characters, so
// `car` starts at column 54 in the messages below; withCar("") is 55 characters, so a NUL right
// after it is at column 56.
std::string withCar(const std::string& car) {
    return R"({"format": "vantorra-tuning", "version": 1, "cars": [)" + car + "]}";
}

// A car whose name goes from `from` to `to`, both as the file writes them.
std::string namedCar(const std::string& from, const std::string& to) {
    // Car 2 with no fields or bytes; `from` and `to` go into the string literals unescaped, so raw
    // bytes and escape sequences reach the parser as written.
    return R"({"car": 2, "name": {"from": ")" + from + R"(", "to": ")" + to + R"("}, "fields": {}, "bytes": []})";
}

// A car with one byte change, at `offset` as the file writes it.
std::string carWithOffset(const std::string& offset) {
    // Car 2 with an unchanged name and one byte change from 0 to 1; `offset` is pasted as raw
    // JSON, so it can be any number form or literal.
    return R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": [{"offset": )" + offset +
           R"(, "from": 0, "to": 1}]})";
}

TEST(TuningFile, InvalidOnesAreRefusedNamingThePlace) {
    // A valid car, used where a case needs one before or beside the car that fails.
    const std::string good = R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": []})";
    // Each input is paired with its exact message. Errors found after parsing name a path such as
    // cars[0].bytes[1].offset; syntax errors give line and column counted from 1. Going by the
    // expectations, a number read as floating point is refused as not whole even when its value is
    // whole (1e2 as 100.0), unless it lies outside the range, which is reported first.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"",
         "not valid JSON: line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
         "'[', '{', or a literal"},
        {"{\"format\": \"vantorra-tuning\",\n\"version\": 1,\n}",
         "not valid JSON: line 3, column 1: syntax error while parsing object key - unexpected '}'; expected string "
         "literal"},
        {"[]", "not a JSON object"},
        {R"({"version": 1, "cars": []})", "format: missing"},
        {R"({"format": "vantorra-patch", "version": 1, "cars": []})",
         R"(format: "vantorra-patch" is not "vantorra-tuning")"},
        {R"({"format": "vantorra-tuning", "version": 2, "cars": []})",
         "version: 2 is not supported; this program reads version 1"},
        {R"({"format": "vantorra-tuning", "version": 1, "cars": [], "author": "me"})", "author: unknown key"},
        {R"({"format": "vantorra-tuning", "version": 1})", "cars: missing"},
        {R"({"format": "vantorra-tuning", "version": 1, "cars": {}})", "cars: not an array"},
        {withCar(good + ", 5"), "cars[1]: not an object"},
        {withCar(R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {}})"), "cars[0].bytes: missing"},
        {withCar(R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": [], "colour": 1})"),
         "cars[0].colour: unknown key"},
        {withCar(R"({"car": 34, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": []})"),
         "cars[0].car: 34 is out of range 0 to 33"},
        {withCar(R"({"car": -1, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": []})"),
         "cars[0].car: -1 is out of range 0 to 33"},
        {withCar(R"({"car": "2", "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": []})"),
         R"(cars[0].car: "2" is not a whole number)"},
        {withCar(good + ", " + good), "cars[1].car: 2 appears twice"},
        {withCar(R"({"car": 2, "name": {"from": "A"}, "fields": {}, "bytes": []})"), "cars[0].name.to: missing"},
        {withCar(R"({"car": 2, "name": {"from": "A", "to": 1}, "fields": {}, "bytes": []})"),
         "cars[0].name.to: 1 is not a string"},
        // 24 characters fit, whatever their UTF-8 length; 25 do not.
        {withCar(
             R"({"car": 2, "name": {"from": "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", "to": "ABCDEFGHIJKLMNOPQRSTUVWXY"}, "fields": {}, "bytes": []})"),
         R"(cars[0].name.to: "ABCDEFGHIJKLMNOPQRSTUVWXY" is longer than a car's name (24 characters))"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {"turbo": {"from": 1, "to": 2}}, "bytes": []})"),
         "cars[0].fields.turbo: unknown field"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {"horsePower": {"from": 1, "to": 70000}}, "bytes": []})"),
         "cars[0].fields.horsePower.to: 70000 is out of range 0 to 65535"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {"gearsNumber": {"from": 256, "to": 5}}, "bytes": []})"),
         "cars[0].fields.gearsNumber.from: 256 is out of range 0 to 255"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {"maxRpm": {"from": 1.5, "to": 5}}, "bytes": []})"),
         "cars[0].fields.maxRpm.from: 1.5 is not a whole number"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": [{"offset": 176, "from": 0, "to": 1}]})"),
         "cars[0].bytes[0].offset: 176 is out of range 0 to 175"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": [{"offset": 121, "from": 0, "to": 1}]})"),
         "cars[0].bytes[0].offset: 121 lies in the field horsePower, named under fields"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": [{"offset": 3, "from": 0, "to": 1}, {"offset": 3, "from": 1, "to": 2}]})"),
         "cars[0].bytes[1].offset: 3 appears twice"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": [{"offset": 3, "from": 0, "to": 256}]})"),
         "cars[0].bytes[0].to: 256 is out of range 0 to 255"},
        // What is refused while the document is read is named by its place too.
        {R"({"format": "vantorra-tuning", "format": "vantorra-tuning", "version": 1, "cars": []})",
         "format: key written twice"},
        {withCar(R"({"car": 2, "name": {"from": "A", "to": "A", "from": "B"}, "fields": {}, "bytes": []})"),
         "cars[0].name.from: key written twice"},
        {withCar(
             R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {"horsePower": {"from": 1, "to": 1e400}}, "bytes": []})"),
         "cars[0].fields.horsePower.to: number out of range"},
        {withCar(good + R"(, {"car": -1e400})"), "cars[1].car: number out of range"},
        {withCar(R"({"car": 18446744073709551616, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": []})"),
         "cars[0].car: 1.8446744073709552e+19 is out of range 0 to 33"},
        {withCar(
             R"({"car": -0, "name": {"from": "A", "to": "A"}, "fields": {}, "bytes": [{"offset": -0.0, "from": 0, "to": 1}]})"),
         "cars[0].bytes[0].offset: -0.0 is not a whole number"},
        {withCar("[[[[1]]]]"), "cars[0][0][0][0]: nested deeper than 5 levels"},
        {withCar(R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": {"drive": {"from": {}}}, "bytes": []})"),
         "cars[0].fields.drive.from: nested deeper than 5 levels"},
        // At most a short piece of what the file holds.
        {R"({"format": ")" + std::string(100, 'x') + R"(", "version": 1, "cars": []})",
         R"(format: ")" + std::string(31, 'x') + R"(... is not "vantorra-tuning")"},
        {R"({"format": "vantorra-tuning", "version": 1, "cars": [], ")" + std::string(100, 'k') + R"(": 1})",
         std::string(32, 'k') + "...: unknown key"},
        // Never cut inside a UTF-8 character: the 32nd byte starts the two of an e acute.
        {R"({"format": "vantorra-tuning", "version": 1, "cars": [], ")" + std::string(31, 'k') + R"(\u00e9kk": 1})",
         std::string(31, 'k') + "...: unknown key"},
        {R"({"format": ")" + std::string(100, 'x'),
         R"(not valid JSON: line 1, column 113: syntax error while parsing value - invalid string: missing closing quote; last read: '")" +
             std::string(31, 'x') + "...'"},
        // Of what was read since the last value, a short piece too, with control
        // characters written out; never cut inside a UTF-8 character.
        {withCar(std::string(10, '\n') + "x"),
         "not valid JSON: line 11, column 1: syntax error while parsing value - invalid literal; last read: "
         "'\"cars\": [<U+000A><U+000A><U+000A...'"},
        {withCar(namedCar(std::string(30, 'x') + "\xC3\xA9\x01", "A")),
         "not valid JSON: line 1, column 115: syntax error while parsing value - invalid string: control character "
         "U+0001 (SOH) must be escaped to \\u0001; last read: '\"" +
             std::string(30, 'x') + "...'"},
        // JSON is read to its edges: strings, numbers and what follows the document.
        {withCar(namedCar(R"(\ud83d\ude97)", R"(\udc00)")),
         R"(not valid JSON: line 1, column 110: syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '"\udc00')"},
        {withCar(namedCar("\xC0\xAF", "A")),  // an overlong form
         "not valid JSON: line 1, column 83: syntax error while parsing value - invalid string: ill-formed UTF-8 "
         "byte; last read: '\"\xC0'"},
        {withCar(namedCar("\xED\xA0\x80", "A")),  // a surrogate in UTF-8
         "not valid JSON: line 1, column 84: syntax error while parsing value - invalid string: ill-formed UTF-8 "
         "byte; last read: '\"\xED\xA0'"},
        {withCar(namedCar("A\x01", "A")),
         "not valid JSON: line 1, column 84: syntax error while parsing value - invalid string: control character "
         "U+0001 (SOH) must be escaped to \\u0001; last read: '\"A<U+0001>'"},
        {withCar(namedCar(R"(\u00)", "A")),
         R"(not valid JSON: line 1, column 87: syntax error while parsing value - invalid string: '\u' must be followed by 4 hex digits; last read: '"\u00"')"},
        {withCar(namedCar(R"(\x)", "A")),
         R"(not valid JSON: line 1, column 84: syntax error while parsing value - invalid string: forbidden character after backslash; last read: '"\x')"},
        {withCar(carWithOffset("1e2")), "cars[0].bytes[0].offset: 100.0 is not a whole number"},
        {withCar(carWithOffset("100.5")), "cars[0].bytes[0].offset: 100.5 is not a whole number"},
        {withCar(carWithOffset("1e-400")), "cars[0].bytes[0].offset: 0.0 is not a whole number"},
        {withCar(carWithOffset("-1")), "cars[0].bytes[0].offset: -1 is out of range 0 to 175"},
        {withCar(carWithOffset("18446744073709551615")),
         "cars[0].bytes[0].offset: 18446744073709551615 is out of range 0 to 175"},
        {withCar(carWithOffset("-9223372036854775809")),
         "cars[0].bytes[0].offset: -9.223372036854776e+18 is out of range 0 to 175"},
        {withCar(carWithOffset("1e308")), "cars[0].bytes[0].offset: 1e+308 is out of range 0 to 175"},
        {withCar(carWithOffset("1e309")), "cars[0].bytes[0].offset: number out of range"},
        {withCar(carWithOffset("true")), "cars[0].bytes[0].offset: true is not a whole number"},
        {withCar(carWithOffset("null")), "cars[0].bytes[0].offset: null is not a whole number"},
        {withCar(carWithOffset("01")),
         "not valid JSON: line 1, column 135: syntax error while parsing object - unexpected number literal; "
         "expected '}'"},
        {withCar(carWithOffset("1.")),
         "not valid JSON: line 1, column 136: syntax error while parsing value - invalid number; expected digit "
         "after '.'; last read: '1.,'"},
        {withCar(carWithOffset("1e")),
         "not valid JSON: line 1, column 136: syntax error while parsing value - invalid number; expected '+', '-', "
         "or digit after exponent; last read: '1e,'"},
        {withCar(carWithOffset("-")),
         "not valid JSON: line 1, column 135: syntax error while parsing value - invalid number; expected digit "
         "after '-'; last read: '-,'"},
        {withCar(carWithOffset("tru")),
         R"(not valid JSON: line 1, column 137: syntax error while parsing value - invalid literal; last read: '"offset": tru,')"},
        {withCar("[[[1 x]]]"),
         "not valid JSON: line 1, column 59: syntax error while parsing array - invalid literal; last read: '1 x'; "
         "expected ']'"},
        {withCar("") + std::string(1, '\0') + "x", "not valid JSON: line 1, column 56: a NUL byte after the document"},
        {withCar("") + " x",
         R"(not valid JSON: line 1, column 57: syntax error while parsing value - invalid literal; last read: '"cars": []} x'; expected end of input)"},
        {withCar("") + "]",
         "not valid JSON: line 1, column 56: syntax error while parsing value - unexpected ']'; expected end of "
         "input"},
        // After a car that is refused the rest is still read: a file that is
        // not JSON, nests deeper than the format or holds a number beyond every
        // range is told as such.
        {withCar("{}, " + namedCar("A\x01", "A")),
         "not valid JSON: line 1, column 88: syntax error while parsing value - invalid string: control character "
         "U+0001 (SOH) must be escaped to \\u0001; last read: '\"A<U+0001>'"},
        {withCar(R"({}, {"car" 1})"),
         "not valid JSON: line 1, column 65: syntax error while parsing object separator - unexpected number "
         "literal; expected ':'"},
        {withCar("{}, "),
         "not valid JSON: line 1, column 58: syntax error while parsing value - unexpected ']'; expected '[', '{', "
         "or a literal"},
        {withCar("{}, [[[[]]]]"), "cars[1][0][0][0]: nested deeper than 5 levels"},
        {withCar("{}, " + carWithOffset("1e400")), "cars[1].bytes[0].offset: number out of range"},
        {withCar("{}") + std::string(1, '\0') + "x",
         "not valid JSON: line 1, column 58: a NUL byte after the document"},
        {withCar("{}") + "]",
         "not valid JSON: line 1, column 58: syntax error while parsing value - unexpected ']'; expected end of "
         "input"},
        {withCar("{}, " + namedCar("A", "A")), "cars[0].car: missing"},
    };
    // Every input must throw InvalidTuning, whose text is compared in full, so a change in wording
    // or position fails here.
    for (const auto& [json, message] : cases) {
        // Names the failing input, since several inputs can give the same message.
        SCOPED_TRACE(json);
        try {
            parseTuning(json);
            // Reached only when the input was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const InvalidTuning& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// A tuning file is read up to 16 MB; one byte more is refused.
TEST(TuningFile, IsReadUpToSixteenMegabytes) {
    const TempFolder folder;
    const fs::path file = folder.path() / "tuning.json";
    std::string largest = withCar(R"({"car": 2, "name": {"from": "A", "to": "B"}, "fields": {}, "bytes": []})");
    // Spaces after the document are valid JSON, so padding to exactly 16 << 20 = 16,777,216 bytes
    // makes the largest file that is still read.
    largest.resize(16 << 20, ' ');
    writeFile(file, Bytes(largest.begin(), largest.end()));

    // The car must still be found, so the limit lets the full 16 MB through.
    const Tuning tuning = readTuningFile(file);
    ASSERT_EQ(tuning.cars.size(), 1u);
    EXPECT_EQ(tuning.cars[0].nameTo, "B");

    // One more space makes 16,777,217 bytes, the count the message gives; the content is still
    // valid JSON, so only the size is refused.
    largest += ' ';
    writeFile(file, Bytes(largest.begin(), largest.end()));
    try {
        readTuningFile(file);
        // Reached only if the oversized file was read.
        ADD_FAILURE() << "read a file of 16 MB and one byte";
    } catch (const InvalidTuning& error) {
        EXPECT_STREQ(error.what(), "16777217 bytes, more than any tuning file holds (16 MB)");
    }
}

// What a file means is read whatever form of JSON writes it.
TEST(TuningFile, ValidJsonIsReadInEachOfItsForms) {
    // The empty tuning that the first two forms mean.
    const Tuning noCars;
    // Each JSON text is paired with the tuning it means: a leading UTF-8 byte order mark,
    // whitespace round the document, every escape, raw UTF-8 up to U+10FFFF, a surrogate pair of
    // escapes giving one four-byte character, and an offset of -0 read as 0, while -0.0 is refused
    // in the test above.
    const std::vector<std::pair<std::string, Tuning>> cases = {
        {"\xEF\xBB\xBF" + withCar(""), noCars},  // a byte order mark
        {" \t\r\n" + withCar("") + " \n", noCars},
        {withCar(namedCar(R"(\"\\\/\b\f\n\r\t)", R"(\u0041\u00e9\u20AC)")),
         {{{2, "\"\\/\b\f\n\r\t", "A\u00E9\u20AC", {}, {}}}}},
        // UTF-8 up to U+10FFFF, and a surrogate pair of escapes.
        {withCar(namedCar("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x97", "\xF4\x8F\xBF\xBF")),
         {{{2, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x97", "\xF4\x8F\xBF\xBF", {}, {}}}}},
        {withCar(namedCar(R"(\ud83d\ude97)", "A")), {{{2, "\xF0\x9F\x9A\x97", "A", {}, {}}}}},
        {withCar(carWithOffset("-0")), {{{2, "A", "A", {}, {{0, 0, 1}}}}}},
    };
    for (const auto& [json, tuning] : cases) {
        SCOPED_TRACE(json);
        // Compared through tuningJson of both sides, so any difference in cars, names, fields or
        // bytes shows up as different text.
        EXPECT_EQ(tuningJson(parseTuning(json)), tuningJson(tuning));
    }
}

}  // namespace
