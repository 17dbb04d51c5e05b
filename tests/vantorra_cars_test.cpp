// Runs the commands of vantorra-cars on small car files, tables and game
// executables and checks what they print and the status they end with:
// in-process, and the built program itself for its exit statuses, its help,
// its usage lines, output that cannot be written and hostile tuning files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "cardata/car_table.h"
#include "cli/commands.h"
#include "test_support.h"

namespace {

using namespace cardata;
using namespace testsupport;
using nlohmann::json;

// What one run of the commands ended with: the exit status and the full text written to standard
// output and to standard error. The runners below use status -1 when the program could not be
// started or the child's report could not be read back.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Reads the whole file and copies it byte for byte into a string, so bytes that are not UTF-8
// reach the comparisons unchanged.
std::string readText(const fs::path& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Splits on '\n' with getline, so a final newline adds no empty line: "a\nb\n" gives two lines.
// The tests use this to count one header line plus one line per car.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. For "é"
// (0xC3 0xA9), 0xC3 & 0xC0 is 0xC0 and counts, while 0xA9 & 0xC0 is 0x80 and does not, giving 1.
// Alignment is checked in these units, not in bytes.
std::size_t characters(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Pads 0 to 9 with a leading zero: 5 gives "05" and 12 gives "12". This matches the car column and
// the default "Car NN" names. Only numbers from 0 to 99 come out as exactly two digits.
std::string twoDigits(int carIndex) { return (carIndex < 10 ? "0" : "") + std::to_string(carIndex); }

// The shared sample table, whose cars' values follow from their index, so a
// car read from the wrong place shows; here also with names to escape and to
// quote (cars 1 to 4) and a drive that has no name (every third car from car 2).
CarTable sampleTable() {
    // The values expectSampleCar expects (mass 900 + car, horse power 100 + car and so on) are the
    // ones this table holds before the changes below.
    CarTable table = knownTable();
    // Cars 2, 5, 8, … get the drive value 2. sampleDrive expects these to print as the raw number,
    // while the other cars print as FWD or 4WD.
    for (int car = 2; car < CarCount; car += 3) writeField(record(table, car), CarField::drive, 2);
    // The comma forces this name to be quoted in CSV output.
    setName(record(table, 1), "Rapid, Turbo");
    // sampleName expects this name printed with 0xE9 as é, 0x80 as € and the backslash as \x5C, so
    // a printed backslash always starts an escape.
    setName(record(table, 2), "Caf\xE9 \x80 a\\b");
    // The explicit length of 13 keeps the embedded NUL: 4 for "Bell", 1 for BEL, 1 for NUL, 4 for
    // "ring" and 3 more bytes. The expected print has no trace of the NUL, but every other control
    // byte shows as a \x escape.
    setName(record(table, 3), std::string("Bell\x07\0ring\x1B\x7F\x81", 13));
    // The quotes inside this name must be doubled in CSV output and appear as they are in the
    // plain table.
    setName(record(table, 4), "The \"Q\"");
    return table;
}

// The name of each car of sampleTable() as the program must print it.
std::string sampleName(int car) {
    // These cases mirror the setName calls of sampleTable. Every other car keeps its "Car NN"
    // name.
    switch (car) {
    case 1:
        return "Rapid, Turbo";
    case 2:
        return "Caf\u00E9 \u20AC a\\x5Cb";
    case 3:
        return "Bell\\x07ring\\x1B\\x7F\\x81";
    case 4:
        return "The \"Q\"";
    default:
        return "Car " + twoDigits(car);
    }
}

// A car with car % 3 == 2 holds drive 2, which prints raw. The others print FWD when even and 4WD
// when odd. Car 5 gives "2", car 4 (4 % 3 == 1, even) gives FWD, and car 7 (odd) gives 4WD.
std::string sampleDrive(int car) { return car % 3 == 2 ? "2" : car % 2 == 0 ? "FWD" : "4WD"; }

// carIndex is the car number the output shows, and sourceCar is the sample car whose values must
// appear. They differ for a car file, which shows as car 0 but holds, for example, car 5's values.
// gearsNumber cycles from 3 to 7 through 3 + sourceCar % 5.
void expectSampleCar(const json& shown, int carIndex, int sourceCar) {
    SCOPED_TRACE("car " + std::to_string(carIndex));
    EXPECT_EQ(shown.at("car"), carIndex);
    EXPECT_EQ(shown.at("name"), sampleName(sourceCar));
    EXPECT_EQ(shown.at("drive"), sampleDrive(sourceCar));
    EXPECT_EQ(shown.at("gearsNumber"), 3 + sourceCar % 5);
    EXPECT_EQ(shown.at("mass"), 900 + sourceCar);
    EXPECT_EQ(shown.at("horsePower"), 100 + sourceCar);
    EXPECT_EQ(shown.at("maxRpm"), 6000 + sourceCar);
    EXPECT_EQ(shown.at("firstGearAccelShort"), 10 + sourceCar);
    EXPECT_EQ(shown.at("lastGearAccelShort"), 50 + sourceCar);
    EXPECT_EQ(shown.at("firstGearAccelLong"), 90 + sourceCar);
    EXPECT_EQ(shown.at("lastGearAccelLong"), 130 + sourceCar);
}

// A game executable of `size` bytes with the table at its place and other
// bytes all around it.
Bytes executableWith(const CarTable& table, std::size_t size) {
    // The table is copied over the filler at CarTableOffset, so a reader that looks anywhere else
    // gets filler bytes. `size` must reach past CarTableOffset + CarTableSize, or copy_n runs past
    // the end of exe.
    Bytes exe = filler(size, 7);
    std::copy_n(tableBytes(table).begin(), CarTableSize, exe.begin() + CarTableOffset);
    return exe;
}

// Each test gets its own scratch folder and its own copy of the sample table.
class VantorraCars : public ::testing::Test {
protected:
    fs::path folder() const { return scratch_.path(); }

    // Loops reuse one name for each case and rely on the new bytes taking the old file's place.
    // The returned path is the one the commands receive.
    fs::path fileWith(const std::string& name, std::span<const std::uint8_t> bytes) const {
        writeFile(folder() / name, bytes);
        return folder() / name;
    }

    // The commands in-process, as the program runs them.
    static Outcome run(const std::vector<std::string>& args) {
        // The views point into `args`, which outlives the call to cli::run.
        const std::vector<std::string_view> views(args.begin(), args.end());
        std::ostringstream out;
        std::ostringstream err;
        // The status comes back as a return value, so no process ends. Output that cannot be
        // written can only be tested through runProgram.
        const int status = cli::run(views, out, err);
        return {status, out.str(), err.str()};
    }

    // The commands in a child that became nobody, because root would read and
    // write any file. Nothing is run from the build folder, so it works also
    // where nobody cannot enter the checkout (/root, a 0700 home).
    static Outcome runAsNobody(const std::vector<std::string>& args) {
        // The child reports in one string: the status, a newline, the length of the output, a
        // newline, the output bytes, then all of the error text. The length is needed because the
        // output may hold newlines, and it marks exactly where the error text begins.
        const std::string report = inChild([&] {
            // A failure to drop privileges is returned as the report itself. It does not parse as
            // a status and a length, so the caller gets status -1 with the message as its error
            // text.
            if (std::string failed = dropPrivileges(); !failed.empty()) return failed;
            const Outcome result = run(args);
            return std::to_string(result.status) + '\n' + std::to_string(result.out.size()) + '\n' + result.out +
                   result.err;
        });
        std::istringstream in(report);
        Outcome result{-1, "", ""};
        std::size_t outSize = 0;
        // If no status and length are found, or the length is not followed by a newline, the whole
        // report becomes the error text with status -1, so the failing test shows it.
        if (!(in >> result.status >> outSize) || in.get() != '\n') return {-1, "", report};
        // The string is sized first so that read can fill exactly outSize bytes.
        result.out.resize(outSize);
        in.read(result.out.data(), static_cast<std::streamsize>(outSize));
        // Everything after the output bytes is the error text, however many lines it has.
        result.err.assign(std::istreambuf_iterator<char>(in), {});
        return result;
    }

    // By default the standard output goes to a file in the scratch folder.
    Outcome runProgram(const std::vector<std::string>& args) const { return runProgram(args, folder() / "stdout.txt"); }

    // The built program as a child, with its output in files.
    Outcome runProgram(const std::vector<std::string>& args, const fs::path& outPath) const {
        const fs::path errPath = folder() / "stderr.txt";
        // A negative status with no error file means the program never started. That case is
        // reported as its own message rather than as an empty error text.
        const int status = runWithOutputIn(VANTORRA_CARS, args, outPath, errPath);
        if (status < 0 && !fs::exists(errPath)) return {-1, "", "cannot run the program"};
        // /dev/full, where one test writes, is no file to read back.
        return {status, fs::is_regular_file(outPath) ? readText(outPath) : "", readText(errPath)};
    }

    // Built once per test. Tests that change it do so on a copy.
    const CarTable sample = sampleTable();

private:
    TempFolder scratch_;
};

// One case covers each accepted file kind: one record, the whole table, an executable that ends
// exactly where the table ends, and a longer one. The car file must print a single car numbered 0
// that holds car 5's values.
TEST_F(VantorraCars, ShowReadsEachFileKindFromItsPlace) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::vector<int> sourceCars;
    };
    // allCars is 0, 1, …, CarCount - 1: the cars a table or executable must show, in order.
    std::vector<int> allCars(CarCount);
    std::iota(allCars.begin(), allCars.end(), 0);
    const std::vector<Case> cases = {
        {"car file", bytesOf(recordBytes(sample, 5)), {5}},
        {"all-cars file", bytesOf(sample), allCars},
        {"executable ending with the table", executableWith(sample, CarTableEnd), allCars},
        {"longer executable", executableWith(sample, 2'000'000), allCars},
    };
    for (const Case& file : cases) {
        SCOPED_TRACE(file.name);
        // The same name "cars" is rewritten for every case, so each run reads only that case's
        // bytes.
        const Outcome result = run({"show", fileWith("cars", file.bytes).string(), "--json"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // json::parse throws when the output is not valid JSON, which fails the test at this
        // point.
        const json shown = json::parse(result.out);
        // An ASSERT is used so that a wrong count stops the test before the loop indexes past the
        // end of sourceCars.
        ASSERT_EQ(shown.size(), file.sourceCars.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            expectSampleCar(shown[i], static_cast<int>(i), file.sourceCars[i]);
    }
}

TEST_F(VantorraCars, ShowRefusesAnyOtherSize) {
    // These sizes lie one byte around each accepted size, plus an empty file and an executable one
    // byte too short to hold the table. 5984 is 34 × 176: one record for each of the 34 cars.
    for (std::size_t size :
         {std::size_t{0}, CarRecordSize - 1, CarRecordSize + 1, CarTableSize - 1, CarTableSize + 1, CarTableEnd - 1}) {
        SCOPED_TRACE(size);
        const fs::path file = fileWith("odd", filler(size, 3));
        const Outcome result = run({"show", file.string()});
        // Status 2 is used for errors, with nothing on standard output and the whole message on
        // standard error.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vantorra-cars: " + file.string() +
                                  ": not a car file (176 bytes), an all-cars file (5984 bytes) or a game executable "
                                  "(at least 1864812 bytes): it has " +
                                  std::to_string(size) + " bytes\n");
    }
}

TEST_F(VantorraCars, PlainTableOfACarFile) {
    // Car 4's values appear under car 00: 3 + 4 % 5 gives 7 gears, mass 904 and so on. The quotes
    // in the name stay as they are in the plain table.
    const Outcome result = run({"show", fileWith("car.cTh", recordBytes(sample, 4)).string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "car  name     drive  gears  mass  horse power  max RPM  short 1st  short last  long 1st  long last\n"
              "00   The \"Q\"  FWD        7   904          104     6004         14          54        94        134\n");
}

TEST_F(VantorraCars, PlainTableIsAlignedAndEscapesUnprintableNameBytes) {
    const Outcome result = run({"show", fileWith("all.acf", tableBytes(sample)).string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> shown = lines(result.out);
    ASSERT_EQ(shown.size(), 1u + CarCount);
    // Every line must have as many code points as the header, so the columns line up by characters
    // even where é and € take several bytes.
    for (const std::string& line : shown) EXPECT_EQ(characters(line), characters(shown[0])) << line;
    // The cast to unsigned char keeps UTF-8 bytes from 0x80 up from counting as negative chars
    // below 0x20. Only raw control bytes other than the newline are counted, and there must be
    // none.
    EXPECT_EQ(std::count_if(result.out.begin(), result.out.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }),
              0);
    EXPECT_TRUE(shown[3].starts_with("02   Caf\u00E9 \u20AC a\\x5Cb             2 ")) << shown[3];
    EXPECT_TRUE(shown[4].starts_with("03   Bell\\x07ring\\x1B\\x7F\\x81  4WD ")) << shown[4];
}

TEST_F(VantorraCars, CsvQuotesNamesHoldingACommaOrAQuote) {
    // CSV output uses the JSON field names in its header and keeps two-digit car numbers. It
    // quotes only the cells that need it.
    const Outcome result = run({"show", fileWith("all.acf", tableBytes(sample)).string(), "--csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> shown = lines(result.out);
    ASSERT_EQ(shown.size(), 1u + CarCount);
    EXPECT_EQ(shown[0],
              "car,name,drive,gearsNumber,mass,horsePower,maxRpm,firstGearAccelShort,lastGearAccelShort,"
              "firstGearAccelLong,lastGearAccelLong");
    EXPECT_EQ(shown[1], "00,Car 00,FWD,3,900,100,6000,10,50,90,130");
    // Car 01 is quoted for its comma. Its gears are 3 + 1 % 5 = 4.
    EXPECT_EQ(shown[2], "01,\"Rapid, Turbo\",4WD,4,901,101,6001,11,51,91,131");
    // A quote inside a quoted cell is doubled, as in "The ""Q""".
    EXPECT_EQ(shown[5], "04,\"The \"\"Q\"\"\",FWD,7,904,104,6004,14,54,94,134");
}

TEST_F(VantorraCars, ShowNeedsNoWriteAccessAndChangesNothing) {
    // The folder is made readable and enterable for others, so the nobody user can reach the file
    // inside it.
    fs::permissions(folder(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path file = fileWith("vnt.exe", executableWith(sample, CarTableEnd + 100));
    // Setting the permissions replaces all bits, so nobody has write access to the file. show
    // still has to succeed, and the file's bytes must stay as they were.
    fs::permissions(file, fs::perms::owner_read | fs::perms::others_read);
    const Bytes before = readFile(file);
    const Outcome result = runAsNobody({"show", file.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(lines(result.out).size(), 1u + CarCount);
    EXPECT_TRUE(sameBytes(readFile(file), before));
}

TEST_F(VantorraCars, FileFailuresCarryTheLibraryMessages) {
    // Each of these errors is run as nobody, since root could read the unreadable file and enter
    // any folder.
    fs::permissions(folder(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path unreadable = fileWith("unreadable", tableBytes(sample));
    // Only the owner's write bit is left, so nobody, counted as "others", cannot read the file.
    fs::permissions(unreadable, fs::perms::owner_write);
    fs::create_directory(folder() / "folder");
    // A missing file, a path through a missing folder, a folder given as the file, and a file
    // without read access each give their own message from the file library.
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {folder() / "missing", "File not found"},
        {folder() / "no-such-folder" / "vnt.exe", "Invalid filename"},
        {folder() / "folder", "File access denied"},
        {unreadable, "File access denied"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        const Outcome result = runAsNobody({"show", file.string()});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vantorra-cars: " + file.string() + ": " + message + "\n");
    }
}

TEST_F(VantorraCars, OutputThatCannotBeWrittenIsAnError) {
    // Writes to /dev/full fail for lack of space. The program must notice this and end with status
    // 2. An in-process ostringstream cannot fail this way, so the built program is run.
    const Outcome result = runProgram({"show", fileWith("all.acf", tableBytes(sample)).string()}, "/dev/full");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "vantorra-cars: cannot write the output\n");
}

TEST_F(VantorraCars, DiffOfEqualTablesPrintsNothingAndExitsZero) {
    // The same table as an all-cars file and inside an executable must compare equal, whatever the
    // file kinds and in either order.
    const std::string all = fileWith("vnt_cars.all", tableBytes(sample)).string();
    const std::string exe = fileWith("vnt.exe", executableWith(sample, 2'000'000)).string();
    const Outcome plain = run({"diff", all, exe});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "");
    const Outcome asJson = run({"diff", exe, all, "--json"});
    EXPECT_EQ(asJson.status, 0);
    // With no differences, the JSON form is an empty array rather than empty text.
    EXPECT_EQ(json::parse(asJson.out), json::array());
}

// B against the sample: car 5 has a new drive and horse power, car 7 a new
// max RPM and three other bytes, each right after a field, car 9 a new name.
class VantorraCarsDiff : public VantorraCars {
protected:
    // Each change is made on a copy of sample, so the fixture's own table stays unchanged for file
    // A.
    void SetUp() override {
        CarTable changed = sample;
        // Car 5's drive goes from 2 (shown raw) to 1, which prints as 4WD.
        writeField(record(changed, 5), CarField::drive, 1);
        writeField(record(changed, 5), CarField::horsePower, 999);
        writeField(record(changed, 7), CarField::maxRpm, 7000);
        // XOR with 0xFF changes any byte, whatever it held. These three offsets lie outside the
        // named fields, so diff counts them as other bytes: "3 differ".
        for (std::size_t offset : {25, 118, 175}) recordBytes(changed, 7)[offset] ^= 0xFF;
        setName(record(changed, 9), "Car 9X");
        // A is an all-cars file and B an executable, so diff must compare tables across file
        // kinds.
        a = fileWith("a.acf", tableBytes(sample)).string();
        b = fileWith("vnt.exe", executableWith(changed, CarTableEnd)).string();
    }
    std::string a;
    std::string b;
};

TEST_F(VantorraCarsDiff, ListsEachDifferingFieldOtherBytesAndName) {
    // Status 1 means differences were found. The heading of each car shows its name as file A has
    // it. Fields are listed by their printed labels, with the unnamed drive 2 shown as the number.
    const Outcome result = run({"diff", a, b});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "car 05  Car 05\n"
              "  drive        2 -> 4WD\n"
              "  horse power  105 -> 999\n"
              "car 07  Car 07\n"
              "  max RPM      6007 -> 7000\n"
              "  other bytes  3 differ\n"
              "car 09  Car 09\n"
              "  name area    Car 09 -> Car 9X\n");
}

TEST_F(VantorraCarsDiff, JsonReadsBackToTheSameDifferences) {
    // The JSON form gives fields by their JSON names, with numbers as numbers and the drive as
    // text. It also gives both names, whether the name area differs, and how many other bytes
    // differ.
    const Outcome result = run({"diff", a, b, "--json"});
    EXPECT_EQ(result.status, 1);
    const json expected = json::parse(R"([
        {"car": 5, "nameA": "Car 05", "nameB": "Car 05", "nameAreaDiffers": false,
         "fields": [{"field": "drive", "a": "2", "b": "4WD"}, {"field": "horsePower", "a": 105, "b": 999}],
         "otherSpecBytes": 0},
        {"car": 7, "nameA": "Car 07", "nameB": "Car 07", "nameAreaDiffers": false,
         "fields": [{"field": "maxRpm", "a": 6007, "b": 7000}], "otherSpecBytes": 3},
        {"car": 9, "nameA": "Car 09", "nameB": "Car 9X", "nameAreaDiffers": true, "fields": [], "otherSpecBytes": 0}
    ])");
    EXPECT_EQ(json::parse(result.out), expected);
}

TEST_F(VantorraCars, DiffErrorsExitTwo) {
    const std::string all = fileWith("all.acf", tableBytes(sample)).string();
    const std::string car = fileWith("car.c", recordBytes(sample, 0)).string();
    const std::string odd = fileWith("odd", filler(100, 1)).string();
    const std::string missing = (folder() / "missing").string();
    // A missing file, a file of the wrong size, and a car file compared with a table each give
    // status 2. Asking for --json does not move the error onto standard output.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"diff", all, missing}, missing + ": File not found"},
        {{"diff", odd, all},
         odd + ": not a car file (176 bytes), an all-cars file (5984 bytes) or a game executable (at least 1864812 "
               "bytes): it has 100 bytes"},
        {{"diff", all, car, "--json"}, "cannot compare a car file with a table: " + car + " is a car file"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const Outcome result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vantorra-cars: " + message + "\n");
    }
}

TEST_F(VantorraCars, HelpPrintsUsage) {
    // --help works alone and after a command. After a command it wins even though the file "x"
    // does not exist. starts_with leaves room for more help text after the three usage lines.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"show", "x", "--help"}}) {
        const Outcome result = runProgram(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(
            result.out.starts_with("usage: vantorra-cars show FILE [--json|--csv]\n"
                                   "       vantorra-cars diff A B [--json|--tuning]\n"
                                   "       vantorra-cars apply TUNING TARGET [--dry-run] [--reverse] [--force]\n"))
            << result.out;
        EXPECT_EQ(result.err, "");
    }
}

// One line that names the problem and points to --help, never the whole help.
TEST_F(VantorraCars, UsageErrorsAreOneLineAndExitTwo) {
    // Each option is checked against its command. --csv is refused by diff, --tuning by show, and
    // --json and --dry-run belong only where the usage lines put them. Two output formats, or the
    // wrong number of files, are refused before any file is read. A control byte in a refused
    // option is shown as a \x escape.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given"},
        {{"list", "a"}, "unknown command 'list'"},
        {{"show", "a", "--xml"}, "unknown option '--xml'"},
        {{"diff", "a", "b", "--csv"}, "unknown option '--csv'"},
        {{"show", "a", "--tuning"}, "unknown option '--tuning'"},
        {{"apply", "t", "a", "--json"}, "unknown option '--json'"},
        {{"diff", "a", "b", "--dry-run"}, "unknown option '--dry-run'"},
        {{"show", "a", "--json", "--csv"}, "more than one output format given"},
        {{"diff", "a", "b", "--tuning", "--json"}, "more than one output format given"},
        {{"show"}, "show takes one file"},
        {{"show", "a", "b"}, "show takes one file"},
        {{"diff", "a"}, "diff takes two files"},
        {{"apply", "t", "--force"}, "apply takes two files"},
        {{"show", "a\x1B[2Jb", "--x\x07"}, "unknown option '--x\\x07'"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{"show", "vnt.exe", "--xml"}, "unknown option '--xml'"},
    };
    for (const auto& [args, problem] : cases) {
        SCOPED_TRACE(problem);
        const Outcome result = runProgram(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vantorra-cars: " + problem + " (see vantorra-cars --help)\n");
    }
}

TEST_F(VantorraCars, VersionIsTheProjectsVersion) {
    const Outcome result = runProgram({"--version"});
    EXPECT_EQ(result.status, 0);
    // VANTORRA_VERSION comes from the build, so the printed version is checked against it rather
    // than against a number written here.
    EXPECT_EQ(result.out, std::string("vantorra-cars ") + VANTORRA_VERSION + "\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(VantorraCars, FileNamesAreShownWithControlBytesEscaped) {
    // ESC, a C1 control in UTF-8, a byte that is no UTF-8, and a backslash;
    // the accented letter prints as it is.
    const std::string name =
        "a\x1B]0;x\x07"
        "b\xC2\x9B\xFF\\\xC3\xA9";
    // The file does not exist, so show fails. The test only looks at how the path in the message
    // is escaped.
    const Outcome result = run({"show", (folder() / name).string()});
    EXPECT_EQ(result.status, 2);
    // The two bytes of the C1 control print as a single \x9B. The lone 0xFF prints as \xFF and the
    // backslash as \x5C, while é stays as it is. The folder part of the path prints unchanged.
    EXPECT_EQ(result.err,
              "vantorra-cars: " + folder().string() + "/a\\x1B]0;x\\x07b\\x9B\\xFF\\x5C\u00E9: File not found\n");
}

TEST_F(VantorraCars, CsvShowsCellsThatLookLikeFormulasAsText) {
    CarTable table = sample;
    // Names starting with =, +, - or @ must reach the CSV quoted and with a leading apostrophe, as
    // nameCells shows. "a=b" keeps its = in the middle unchanged, and "a;=1+1" is only quoted.
    setName(record(table, 0), "=1+2");
    setName(record(table, 1), "+cmd");
    setName(record(table, 2), "-2");
    setName(record(table, 3), "@SUM(A1)");
    // This name starts like a formula and also holds quotes and a comma. Its expected cell has the
    // apostrophe, doubled quotes and outer quoting all at once.
    setName(record(table, 4), "=\"a\",b");
    setName(record(table, 5), "a=b");
    setName(record(table, 6), "a;=1+1");
    // Control bytes of a name reach the cell escaped, so they never start a formula or a line.
    setName(record(table, 7), "\tx\r\ny");
    const Outcome result = run({"show", fileWith("all.acf", tableBytes(table)).string(), "--csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> shown = lines(result.out);
    ASSERT_EQ(shown.size(), 1u + CarCount);
    // Tab, CR and LF come out as \x09, \x0D and \x0A. The cell then begins with a backslash, needs
    // no quoting and cannot break the row.
    const std::vector<std::string> nameCells = {"\"'=1+2\"",         "\"'+cmd\"", "\"'-2\"",    "\"'@SUM(A1)\"",
                                                "\"'=\"\"a\"\",b\"", "a=b",       "\"a;=1+1\"", "\\x09x\\x0D\\x0Ay"};
    // Row car + 1 holds car `car`, because row 0 is the header. Each row must begin with the car
    // number, the expected cell and the comma that ends it.
    for (std::size_t car = 0; car < nameCells.size(); ++car)
        EXPECT_TRUE(shown[car + 1].starts_with(twoDigits(static_cast<int>(car)) + "," + nameCells[car] + ","))
            << shown[car + 1];
}

// B against the sample: car 5 has a new horse power, car 7 a new other byte
// (record offset 30), car 9 a new name. The tuning is made by the command.
class VantorraCarsApply : public VantorraCars {
protected:
    void SetUp() override {
        // Car 5's horse power goes from 105 to 999. Car 7's record byte 30 becomes 200. Car 9's
        // name becomes "Car 9X". The tuning file is then made from sample and changed.
        changed = sample;
        writeField(record(changed, 5), CarField::horsePower, 999);
        recordBytes(changed, 7)[30] = 200;
        setName(record(changed, 9), "Car 9X");
        tuning = makeTuningFile("tuning.json", bytesOf(sample), bytesOf(changed));
    }

    // Runs diff --tuning on two files of these bytes, its output into `name`.
    std::string makeTuningFile(const std::string& name, const Bytes& a, const Bytes& b) const {
        // Files "a" and "b" are rewritten on each call. Status 1 is expected because the two
        // differ. EXPECT rather than ASSERT lets the caller go on and show what follows.
        const Outcome made = run({"diff", fileWith("a", a).string(), fileWith("b", b).string(), "--tuning"});
        EXPECT_EQ(made.status, 1) << made.err;
        // The standard output of diff --tuning is the tuning file, saved byte for byte.
        writeFile(folder() / name, Bytes(made.out.begin(), made.out.end()));
        return (folder() / name).string();
    }

    // Changes one car in a copy of the table and returns the copy's bytes, so `table` is never
    // touched.
    Bytes withCar(const CarTable& table, int car, const std::function<void(CarRecord&)>& change) const {
        CarTable copy = table;
        change(record(copy, car));
        return bytesOf(copy);
    }

    CarTable changed;
    std::string tuning;
};

TEST_F(VantorraCarsApply, TuningFileNamesTheChangesAndTheNames) {
    const json made = json::parse(readText(tuning));
    // Fields are listed by name with their old and new values. Any other changed byte is listed by
    // its record offset. The name's change appears as bytes at offsets 4 and 5: "Car 09" becomes
    // "Car 9X", '0' (48) becomes '9' (57) and '9' (57) becomes 'X' (88). The horse power bytes are
    // not repeated under bytes.
    const json expected = json::parse(R"({"format": "vantorra-tuning", "version": 1, "cars": [
        {"car": 5, "name": {"from": "Car 05", "to": "Car 05"}, "fields": {"horsePower": {"from": 105, "to": 999}},
         "bytes": []},
        {"car": 7, "name": {"from": "Car 07", "to": "Car 07"}, "fields": {}, "bytes": [{"offset": 30, "from": 55, "to": 200}]},
        {"car": 9, "name": {"from": "Car 09", "to": "Car 9X"}, "fields": {},
         "bytes": [{"offset": 4, "from": 48, "to": 57}, {"offset": 5, "from": 57, "to": 88}]}
    ]})");
    EXPECT_EQ(made, expected);
}

TEST_F(VantorraCarsApply, WritesEachKindOfTargetTheWayTheEditorDoes) {
    // This tuning is made from one record pair, so it holds one car and fits a car file.
    const std::string carTuning =
        makeTuningFile("car.json", bytesOf(recordBytes(sample, 5)), bytesOf(recordBytes(changed, 5)));
    struct Case {
        std::string name;
        std::string tuning;
        Bytes before;
        Bytes after;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {"vnt.exe", tuning, executableWith(sample, 2'000'000), executableWith(changed, 2'000'000),
         "tuning applied; the executable before it is in " + (folder() / "vnt.bak").string()},
        {"all.acf", tuning, bytesOf(sample), bytesOf(changed), "tuning applied"},
        {"car.c05", carTuning, bytesOf(recordBytes(sample, 5)), bytesOf(recordBytes(changed, 5)), "tuning applied"},
    };
    for (const Case& target : cases) {
        SCOPED_TRACE(target.name);
        const std::string path = fileWith(target.name, target.before).string();
        const Outcome result = run({"apply", target.tuning, path});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // This substring matches both "car 05  Car 05" and a car file's "car 00  Car 05", so the
        // same check covers all three target kinds.
        EXPECT_NE(result.out.find("  Car 05\n  horse power  105 -> 999\n"), std::string::npos) << result.out;
        EXPECT_TRUE(result.out.ends_with(path + ": " + target.lastLine + "\n")) << result.out;
        EXPECT_TRUE(sameBytes(readFile(path), target.after));
    }
    // The backup is checked after all three cases. It must still hold the first executable, so
    // writing the all-cars file and the car file did not replace vnt.bak.
    EXPECT_TRUE(sameBytes(readFile(folder() / "vnt.bak"), cases[0].before));
}

TEST_F(VantorraCarsApply, DryRunAlreadyAppliedAndReverse) {
    // The steps below run on one file in order, each starting from the state the step before left.
    const Bytes before = executableWith(sample, CarTableEnd);
    const std::string exe = fileWith("vnt.exe", before).string();
    const std::string changes =
        "car 05  Car 05\n"
        "  horse power  105 -> 999\n"
        "car 07  Car 07\n"
        "  other bytes  1 differ\n"
        "car 09  Car 09\n"
        "  name area    Car 09 -> Car 9X\n";

    // A dry run prints the changes and a line saying nothing was written. It makes no backup.
    Outcome result = run({"apply", tuning, exe, "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, changes + exe + ": dry run; nothing written\n");
    EXPECT_TRUE(sameBytes(readFile(exe), before));
    EXPECT_FALSE(fs::exists(folder() / "vnt.bak"));

    // A real run writes the tuning's values and first keeps the earlier executable in vnt.bak in
    // the same folder.
    result = run({"apply", tuning, exe});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(sameBytes(readFile(exe), executableWith(changed, CarTableEnd)));
    EXPECT_TRUE(sameBytes(readFile(folder() / "vnt.bak"), before));

    // Applied once more it finds every value at its end and writes nothing,
    // not even a new backup.
    result = run({"apply", tuning, exe});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, exe + ": the tuning is already applied; nothing written\n");
    EXPECT_TRUE(sameBytes(readFile(folder() / "vnt.bak"), before));

    // --reverse swaps each from and to, so the changes print the other way round. Its heading
    // names car 9 by its current name "Car 9X", and the file goes back to its first bytes.
    result = run({"apply", tuning, exe, "--reverse"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "car 05  Car 05\n"
              "  horse power  999 -> 105\n"
              "car 07  Car 07\n"
              "  other bytes  1 differ\n"
              "car 09  Car 9X\n"
              "  name area    Car 9X -> Car 09\n" +
                  exe + ": tuning applied; the executable before it is in " + (folder() / "vnt.bak").string() + "\n");
    EXPECT_TRUE(sameBytes(readFile(exe), before));
}

// A backup the player named VNT.BAK is the one written over, and the message
// names it so: a player who looks for vnt.bak finds nothing.
TEST_F(VantorraCarsApply, NamesTheBackupAsItsFolderSpellsIt) {
    const Bytes before = executableWith(sample, CarTableEnd);
    const std::string exe = fileWith("vnt.exe", before).string();
    // An existing VNT.BAK in capitals is the file the backup replaces. The message must name it as
    // the folder spells it, and no vnt.bak may appear beside it.
    fileWith("VNT.BAK", filler(100, 7));
    const Outcome result = run({"apply", tuning, exe});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.ends_with(exe + ": tuning applied; the executable before it is in " +
                                     (folder() / "VNT.BAK").string() + "\n"))
        << result.out;
    EXPECT_TRUE(sameBytes(readFile(folder() / "VNT.BAK"), before));
    EXPECT_FALSE(fs::exists(folder() / "vnt.bak"));
}

TEST_F(VantorraCarsApply, ConflictsArePrintedAndNothingIsWritten) {
    const std::string carTuning =
        makeTuningFile("car.json", bytesOf(recordBytes(sample, 5)), bytesOf(recordBytes(changed, 5)));
    // Car 5's drive, which has no name (2), to FWD: a field of one byte.
    const std::string driveTuning = makeTuningFile(
        "drive.json", bytesOf(sample), withCar(sample, 5, [](CarRecord& car) { writeField(car, CarField::drive, 0); }));
    // Every refusal ends with this text after the count of conflicts.
    const std::string refusal = "; nothing written (--force writes the tuning's values anyway)\n";
    struct Case {
        std::string what;
        std::string tuning;
        std::string target;
        Bytes bytes;
        std::string conflicts;
    };
    // Each target holds a value that differs from the tuning's "from". Each conflict is printed on
    // one line, naming the car, its name in the tuning, the place, and the value expected and
    // found.
    const std::vector<Case> cases = {
        {"a field differs", tuning, "vnt.exe",
         executableWith(tableOf(withCar(sample, 5, [](CarRecord& car) { writeField(car, CarField::horsePower, 500); })),
                        CarTableEnd),
         "car 05  Car 05  horse power: expected 105, found 500\n"},
        {"a field of one byte differs", driveTuning, "all.acf",
         withCar(sample, 5, [](CarRecord& car) { writeField(car, CarField::drive, 1); }),
         "car 05  Car 05  drive: expected 2, found 4WD\n"},
        {"the name differs", tuning, "all.acf",
         withCar(sample, 5, [](CarRecord& car) { std::ranges::copy(std::string("Gorran"), car.name.begin()); }),
         "car 05  Car 05  name: expected Car 05, found Gorran\n"},
        {"an other byte differs", tuning, "all.acf", withCar(sample, 7, [](CarRecord& car) { car.spec[6] = 56; }),
         "car 07  Car 07  byte 30: expected 55, found 56\n"},
        // The name comes from a stranger's file: it must not turn the line around.
        {"a name that reorders the line",
         fileWith("reordering.json",
                  [] {
                      const std::string text =
                          R"({"format": "vantorra-tuning", "version": 1, "cars": [{"car": 5, "name": {"from": )"
                          R"("\u202E50 raC", "to": "\u202E50 raC"}, "fields": {}, "bytes": []}]})";
                      return Bytes(text.begin(), text.end());
                  }())
             .string(),
         "all.acf", bytesOf(sample), "car 05  \\u202E50 raC  name: expected \\u202E50 raC, found Car 05\n"},
        {"a car file", carTuning, "car.c05",
         bytesOf(recordBytes(tableOf(withCar(sample, 5,
                                             [](CarRecord& car) {
                                                 // The car tuning changes only horse power, so a
                                                 // drive that differs here is not a conflict. Only
                                                 // horse power is reported, under car 00.
                                                 writeField(car, CarField::horsePower, 116);
                                                 writeField(car, CarField::drive, 1);
                                             })),
                             5)),
         "car 00  Car 05  horse power: expected 105, found 116\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = fileWith(c.target, c.bytes).string();
        std::string expected = c.conflicts;
        // For example: the conflict line, then "<target>: 1 conflict; nothing written (--force
        // …)".
        expected.append(target).append(": 1 conflict").append(refusal);
        // Each case runs once plain and once with --dry-run. Both must give status 1 and the same
        // text, and must leave the target's bytes as they were.
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--dry-run"}}) {
            std::vector<std::string> args = {"apply", c.tuning, target};
            args.insert(args.end(), options.begin(), options.end());
            const Outcome result = run(args);
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, expected);
            EXPECT_TRUE(sameBytes(readFile(target), c.bytes));
        }
        // No backup is made, not even for the executable case.
        EXPECT_FALSE(fs::exists(folder() / "vnt.bak"));
    }
}

TEST_F(VantorraCarsApply, ForceWritesTheTuningsValuesDespiteConflicts) {
    // Horse power of 500 and the name "Other" both differ from the tuning's "from" values.
    CarTable other = sample;
    writeField(record(other, 5), CarField::horsePower, 500);
    setName(record(other, 9), "Other");
    const std::string all = fileWith("all.acf", bytesOf(other)).string();
    // --force prints each conflict and still writes. It ends with status 0.
    const Outcome result = run({"apply", tuning, all, "--force"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(
        result.out.starts_with("car 05  Car 05  horse power: expected 105, found 500\n"
                               "car 09  Car 09  name: expected Car 09, found Other\n"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with(all + ": tuning applied\n")) << result.out;
    // Only the bytes the tuning names change: the name keeps its own "r".
    CarTable expected = changed;
    // The tuning writes only record offsets 4 and 5, as '9' and 'X'. Offsets 0 to 3 keep "Othe"
    // from the target, giving "Othe9X".
    setName(record(expected, 9), "Othe9X");
    EXPECT_TRUE(sameBytes(readFile(all), bytesOf(expected)));
}

TEST_F(VantorraCarsApply, ErrorsExitTwoAndWriteNothing) {
    // The JSON is well formed, but its format value is a number rather than the tuning format's
    // name.
    const std::string bad =
        fileWith("bad.json", Bytes{'{', '"', 'f', 'o', 'r', 'm', 'a', 't', '"', ':', '1', '}'}).string();
    const std::string missing = (folder() / "missing.json").string();
    CarTable sixCars = sample;
    // Cars 0 to 5 get a changed max RPM, so the tuning made from them holds six cars. A car file
    // refuses it even with --force.
    for (int car = 0; car < 6; ++car) writeField(record(sixCars, car), CarField::maxRpm, 1);
    const std::string sixCarTuning = makeTuningFile("six.json", bytesOf(sample), bytesOf(sixCars));
    const std::string exe = fileWith("vnt.exe", executableWith(sample, CarTableEnd)).string();
    const std::string car = fileWith("car.c05", recordBytes(sample, 5)).string();
    // 5985 bytes is one byte more than an all-cars file.
    const std::string odd = fileWith("odd", filler(CarTableSize + 1, 4)).string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"apply", bad, exe}, bad + ": format: 1 is not \"vantorra-tuning\""},
        {{"apply", missing, exe}, missing + ": File not found"},
        {{"apply", folder().string(), exe}, folder().string() + ": File access denied"},
        {{"apply", tuning, odd},
         odd + ": not a car file (176 bytes), an all-cars file (5984 bytes) or a game executable (at least 1864812 "
               "bytes): it has 5985 bytes"},
        {{"apply", sixCarTuning, car, "--force"},
         car + ": a car file takes a tuning of one car, and this tuning has 6 cars"},
    };
    // The listing is taken after every file is made. A new file left by a failed apply, such as a
    // backup, would change it.
    const std::vector<std::string> filesBefore = listFolder(folder());
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const Outcome result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vantorra-cars: " + message + "\n");
        // The executable and the car file must keep their bytes through every case.
        EXPECT_TRUE(sameBytes(readFile(exe), executableWith(sample, CarTableEnd)));
        EXPECT_TRUE(sameBytes(readFile(car), bytesOf(recordBytes(sample, 5))));
        EXPECT_EQ(listFolder(folder()), filesBefore);
    }
}

TEST_F(VantorraCarsApply, AReadOnlyTargetLeavesEverythingAsItWas) {
    // Nobody may make files in the folder, so the target's own mode is what
    // refuses the write.
    fs::permissions(folder(), fs::perms::all);
    const Bytes before = executableWith(sample, CarTableEnd + 10);
    const fs::path exe = fileWith("vnt.exe", before);
    // No write bit remains for anyone, so nobody cannot open the file for writing.
    fs::permissions(exe, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::vector<std::string> filesBefore = listFolder(folder());
    const Outcome result = runAsNobody({"apply", tuning, exe.string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The message is the file library's "File access denied" for the target.
    EXPECT_EQ(result.err, "vantorra-cars: " + exe.string() + ": File access denied\n");
    EXPECT_TRUE(sameBytes(readFile(exe), before));
    EXPECT_EQ(listFolder(folder()), filesBefore);
}

// The built program's exit statuses: 0, 1 for differences and conflicts, 2
// for errors.
TEST_F(VantorraCars, ProgramExitStatuses) {
    CarTable other = sample;
    // `other` gets 999 horse power for changed.acf and then 500 for conflicting.acf. The tuning
    // from all.acf to changed.acf expects 105, so conflicting.acf conflicts with it.
    writeField(record(other, 5), CarField::horsePower, 999);
    const std::string all = fileWith("all.acf", bytesOf(sample)).string();
    const std::string changed = fileWith("changed.acf", bytesOf(other)).string();
    writeField(record(other, 5), CarField::horsePower, 500);
    const std::string conflicting = fileWith("conflicting.acf", bytesOf(other)).string();
    const Outcome made = run({"diff", all, changed, "--tuning"});
    const std::string tuning = fileWith("tuning.json", Bytes(made.out.begin(), made.out.end())).string();
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"show", all}, 0},
        {{"diff", all, all}, 0},
        {{"diff", all, changed}, 1},
        {{"apply", tuning, all, "--dry-run"}, 0},
        {{"apply", tuning, conflicting, "--dry-run"}, 1},
        {{"show", (folder() / "missing").string()}, 2},
    };
    for (const auto& [args, status] : cases) {
        // Every case has at least two arguments, so args[1] exists.
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Outcome result = runProgram(args);
        EXPECT_EQ(result.status, status) << result.err;
        // Standard error must be empty exactly when the status is 0 or 1.
        EXPECT_EQ(result.err.empty(), status < 2) << result.err;
    }
}

// Tuning files made to hurt: each ends with exit status 2 and one short line
// that names the place, never with an abort, a crash or the file echoed.
TEST_F(VantorraCars, HostileTuningFilesAreRefusedInOneShortLine) {
    const std::string head = R"({"format": "vantorra-tuning", "version": 1, "cars": )";
    const std::string car = R"({"car": 2, "name": {"from": "A", "to": "A"}, "fields": )";
    const std::string megabytes(5'000'000, 'x');
    const std::string megabyte(1'000'000, 'x');
    // A well-formed document. The trailing-data cases below add their bytes after it, so the only
    // fault lies beyond the document's end.
    const std::string applicable = head + "[" + car + R"({"horsePower": {"from": 105, "to": 999}}, "bytes": []}]})";
    // Joins copies with commas until the text is at least `bytes` long. "{}" with 1,000,000 gives
    // 2 + 3 × 333,333 = 1,000,001 bytes, or 333,334 empty cars.
    auto repeated = [](const std::string& element, std::size_t bytes) {
        std::string elements = element;
        while (elements.size() < bytes) elements += "," + element;
        return elements;
    };
    struct Case {
        std::string what;
        std::string tuning;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a number beyond every range", head + "[" + car + R"({"horsePower": {"from": 1, "to": 1e400}}}]})",
         "cars[0].fields.horsePower.to: number out of range"},
        {"a whole number beyond 64 bits",
         head + R"([{"car": 123456789012345678901234567890, "name": {}, "fields": {}, "bytes": []}]})",
         "cars[0].car: 1.2345678901234568e+29 is out of range 0 to 33"},
        {"arrays 100,000 deep", head + std::string(100'000, '[') + std::string(100'000, ']') + "}",
         "cars[0][0][0][0]: nested deeper than 5 levels"},
        {"objects 100,000 deep",
         [] {
             std::string deep;
             for (int level = 0; level < 100'000; ++level) deep += R"({"a": )";
             return deep;
         }(),
         "a.a.a.a.a: nested deeper than 5 levels"},
        {"a string of 5 MB", R"({"format": ")" + megabytes + R"(", "version": 1, "cars": []})",
         R"(format: ")" + std::string(31, 'x') + R"(... is not "vantorra-tuning")"},
        {"a string of a megabyte never closed", R"({"format": ")" + megabyte,
         "not valid JSON: line 1, column 1000013: syntax error while parsing value - invalid string: missing "
         "closing quote; last read: '\"" +
             std::string(31, 'x') + "...'"},
        {"a key of a megabyte", head + R"([], ")" + megabyte + R"(": 1})", std::string(32, 'x') + "...: unknown key"},
        {"a key written twice", head + "[" + car + R"({"horsePower": {"from": 1, "to": 2}, "horsePower": {}}}]})",
         "cars[0].fields.horsePower: key written twice"},
        {"control bytes", std::string("\x1B[2J\0", 5),
         "not valid JSON: line 1, column 1: syntax error while parsing value - invalid literal; last read: '<U+001B>'"},
        // Each element ends a value; reading must not look back at the elements before.
        {"a megabyte of empty cars", head + "[" + repeated("{}", 1'000'000) + "]}", "cars[0].car: missing"},
        {"a megabyte of numbers", head + "[" + repeated("0", 1'000'000) + "]}", "cars[0]: not an object"},
        {"a megabyte of empty bytes", head + "[" + car + R"({}, "bytes": [)" + repeated("{}", 1'000'000) + "]}]}",
         "cars[0].bytes[0].offset: missing"},
        {"a NUL byte after the document", applicable + "\n " + std::string("\0{}", 3),
         "not valid JSON: line 2, column 2: a NUL byte after the document"},
        {"a document after the document", applicable + "\n{}",
         "not valid JSON: line 2, column 1: syntax error while parsing value - unexpected '{'; expected end of input"},
        {"text that reorders the line", R"({"format": "\u202Evantorra", "version": 1, "cars": []})",
         R"(format: "\u202Evantorra" is not "vantorra-tuning")"},
        {"a key that reorders the line", head + R"([], "\u202Ekey\u2069": 1})", R"(\u202Ekey\u2069: unknown key)"},
    };
    const std::string target = fileWith("all.acf", bytesOf(sample)).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tuning = fileWith("hostile.json", Bytes(c.tuning.begin(), c.tuning.end())).string();
        const Outcome result = runProgram({"apply", tuning, target});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vantorra-cars: " + tuning + ": " + c.message + "\n");
        // The error text stays under 200 bytes beyond the path, so no part of a megabyte input is
        // repeated back.
        EXPECT_LT(result.err.size(), 200u + tuning.size());
        // The target's bytes must be unchanged after every case.
        EXPECT_TRUE(sameBytes(readFile(target), bytesOf(sample)));
    }
    // A file of gigabytes (holes here) is refused before it is read.
    const fs::path huge = folder() / "huge.json";
    writeFile(huge, Bytes{'{'});
    // 8 << 30 is 8,589,934,592 bytes. The file is extended without writing those bytes, and the
    // program must refuse it by its size alone, against the 16 MB limit its message states.
    fs::resize_file(huge, std::uintmax_t{8} << 30);
    const Outcome result = runProgram({"apply", huge.string(), target});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "vantorra-cars: " + huge.string() + ": 8589934592 bytes, more than any tuning file holds (16 MB)\n");
}

}  // namespace
