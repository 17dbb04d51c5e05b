/*
 * These tests drive CarSession on a game folder inside a temporary folder, with WatchingQuestions
 * standing in for the message boxes and file dialogs. Game writes vnt.exe, starts the session and
 * queues chosen files and answers. After each operation the tests compare the table, the field
 * texts, the undo captions, the questions asked (described as strings) and the files added,
 * changed or removed in the folder. Most tests are parameterized over case arrays whose names
 * become test names through caseName. Expected questions are rebuilt by errorBox, replaceBox,
 * existsBox and closeBox in the form describe produces, with the game folder written as "<game>/".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <concepts>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardata/path_text.h"
#include "session/car_session.h"
#include "session/texts.h"
#include "tests/plain_test_support.h"
#include "tests/table_questions.h"

using namespace cardata;
using session::Answer;
using session::CarSession;
using session::FileChoice;
using session::Message;
using testsupport::Bytes;
using testsupport::knownTable;

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Files and tables

// vnt.exe as the game has it: other bytes around the table at its offset, cut
// after `length` bytes.
Bytes executableHolding(const CarTable& table, std::size_t length = CarTableEnd + 1000) {
    // The buffer is built at least CarTableEnd long so the table always fits, then cut to
    // `length`, so a short executable keeps only the table's leading bytes. A 1000-byte one, which
    // the short cases take as ending before the table, is all 0x5A. The default length leaves 1000
    // bytes after the table, which an export must keep.
    Bytes exe(std::max(length, CarTableEnd), 0x5A);
    std::ranges::copy(tableBytes(table), exe.begin() + CarTableOffset);
    exe.resize(length);
    return exe;
}

CarTable tableInExecutable(const fs::path& exe) {
    const Bytes bytes = testsupport::readFile(exe);
    // The table is read back from its offset; the bytes before CarTableOffset are skipped.
    return testsupport::tableOf(std::span(bytes).subspan(CarTableOffset));
}

// knownTable() with every car named anew ("Vari 00"), every byte after the name moved by
// `shift` and horse power shift * 1000 + k: it differs in every record.
CarTable variantTable(int shift) {
    // Starts from knownTable(), so apart from what the loop writes each record keeps its known
    // bytes.
    CarTable table = knownTable();
    for (int k = 0; k < CarCount; ++k) {
        CarRecord& car = record(table, k);
        char name[8];
        // Eight bytes hold the seven characters of "Vari NN" and the terminating zero.
        std::snprintf(name, sizeof name, "Vari %02d", k);
        testsupport::setName(car, name);
        // The cast wraps each byte modulo 256, so any shift keeps the byte in range.
        for (std::uint8_t& byte : car.spec) byte = static_cast<std::uint8_t>(byte + shift);
        // Horse power is written after the shift so that it is exactly shift * 1000 + k.
        // variantTable(1) gives car 3 the value 1003, which the change cases expect the field to
        // show.
        writeField(car, CarField::horsePower, shift * 1000 + k);
    }
    return table;
}

// Takes the table by value and returns the changed copy, leaving the caller's table alone; each
// pair is a car and its new horse power.
CarTable withHorsePowers(CarTable table, const std::vector<std::pair<int, int>>& horsePowers) {
    for (auto [car, horsePower] : horsePowers) writeField(record(table, car), CarField::horsePower, horsePower);
    return table;
}

// Byte vectors of megabytes: a failure names the first difference instead of printing them.
testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    // std::ranges::mismatch stops at the shorter end, so when one vector is a prefix of the other
    // the difference reported is the shorter size.
    const auto difference = std::ranges::mismatch(actual, expected).in1 - actual.begin();
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << difference;
}

testing::AssertionResult sameTables(const CarTable& actual, const CarTable& expected) {
    return sameBytes(testsupport::bytesOf(actual), testsupport::bytesOf(expected));
}

// Every file under a folder by its relative name, to tell what an operation wrote.
using Files = std::map<std::string, Bytes>;

// Walks subfolders too. Names come from generic_string, so they read with '/' on every system;
// folders themselves are left out.
Files filesIn(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = testsupport::readFile(entry.path());
    return files;
}

// "+name" for a new file, "-name" for a removed one, "~name" for a changed one.
std::vector<std::string> differences(const Files& before, const Files& after) {
    std::vector<std::string> found;
    // A name in `after` is new when `before` lacks it and changed when its bytes differ. Names
    // present in both with equal bytes add nothing.
    for (const auto& [name, bytes] : after) {
        const auto old = before.find(name);
        if (old == before.end())
            found.push_back("+" + name);
        else if (old->second != bytes)
            found.push_back("~" + name);
    }
    // Each name can come out at most once and with one sign, so the sort below never meets two
    // equal keys.
    for (const auto& [name, bytes] : before)
        if (!after.contains(name)) found.push_back("-" + name);
    // Sorting by the name without its sign gives file-name order whatever the kind. An export, for
    // instance, gives {"+vnt.bak", "~vnt.exe"}.
    std::ranges::sort(found, {}, [](const std::string& text) { return text.substr(1); });
    return found;
}

// ---------------------------------------------------------------------------
// Questions, described so that a failure shows them whole

std::string answerName(Answer answer) {
    // Names each Answer as the expectations spell it; "?" only comes back for a value outside the
    // listed enumerators.
    switch (answer) {
    case Answer::ok:
        return "ok";
    case Answer::yes:
        return "yes";
    case Answer::no:
        return "no";
    case Answer::cancel:
        return "cancel";
    case Answer::exportAll:
        return "exportAll";
    case Answer::closeWithoutExporting:
        return "closeWithoutExporting";
    case Answer::replace:
        return "replace";
    case Answer::takeTheirs:
        return "takeTheirs";
    }
    return "?";
}

// A file of the game folder reads "<game>/NAME", as the expectations cannot
// know the folder nor the system's separator.
std::string describe(const Message& message, const fs::path& gameFolder) {
    std::string text = message.text;
    // gameFolder / "" ends in the system's separator, so the replacement below turns that
    // separator into '/' as well.
    const std::string folder = utf8Text(gameFolder / "");
    // The search restarts from the beginning after each replacement, so every occurrence of the
    // folder is rewritten.
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<game>/");
    // Indexed by the numeric value of message.kind.
    const char* kinds[] = {"error", "question", "about"};
    // Produces "kind | caption | text | buttons | default | escape", the form the box builders
    // below reproduce.
    std::string described =
        std::string(kinds[static_cast<int>(message.kind)]) + " | " + message.caption + " | " + text + " |";
    for (Answer button : message.buttons) described += " " + answerName(button);
    return described + " | " + answerName(message.defaultAnswer) + " | " + answerName(message.escapeAnswer);
}

std::string describe(const FileChoice& choice, const fs::path& gameFolder) {
    // The game folder prints as "game folder" so the expectations need not know the temporary
    // path; any other folder prints as its UTF-8 text.
    return std::string(choice.mode == FileChoice::Mode::open ? "open " : "save ") + choice.dialogName + " | " +
           choice.filter.description + " | " + choice.filter.pattern() + " | " +
           (choice.folder == gameFolder ? "game folder" : utf8Text(choice.folder));
}

// A std::string copy of the title, so that the box builders can join it with +.
const std::string Title(session::ApplicationTitle);

// An error box has the single ok button, which is also its default and escape answer.
std::string errorBox(const std::string& text) { return "error | " + Title + " | " + text + " | ok | ok | ok"; }

// count and names are the parts the session fills in, such as "2 cars differ" and "20 (Car 20), 21
// (Car 21)"; pronoun is "it" or "them". Cancel is both the default and the escape answer.
std::string replaceBox(const std::string& count, const std::string& names, const char* pronoun) {
    return "question | " + Title + " | vnt.exe was changed by another program: " + count +
           " from what the editor last read or wrote there: " + names + ".\nDo you want to replace " + pronoun +
           "? | replace takeTheirs cancel | cancel | cancel";
}

// This is the question before a save over an existing file in the game folder. No is both the
// default and the escape answer.
std::string existsBox(const std::string& file) {
    return "question | " + Title + " | <game>/" + file +
           " already exists.\nDo you want to replace it? | yes no | no | no";
}

// cars carries the count and its verb, such as "1 car has" or "34 cars have".
std::string closeBox(const std::string& cars) {
    return "question | " + Title + " | " + cars +
           " changes that are not in vnt.exe.\nDo you want to export all cars before closing? | exportAll "
           "closeWithoutExporting cancel | cancel | cancel";
}

const std::string OpenCarFile = "open OpenDialog1 | Car file (*.c*) | *.c* | game folder";
const std::string OpenAllCarsFile = "open OpenDialog1 | All cars file (*.acf) | *.acf | game folder";
const std::string SaveAllCarsFile = "save SaveDialog1 | All cars file (*.acf) | *.acf | game folder";
// The car-file dialog's filter carries the characters taken from the car's list text, so car 3 of
// knownTable() gives "*.cCa".
std::string saveCarFile(const std::string& characters) {
    return "save SaveDialog1 | Car file (*.c" + characters + ") | *.c" + characters + " | game folder";
}

// ---------------------------------------------------------------------------
// A game folder and the session of a window on it

// The table's answers; meanwhile it notes whether the exports were enabled as
// each box was shown, and does what another program may do while it is open.
class WatchingQuestions : public testsupport::TableQuestions {
public:
    // Set by Game::start once the session exists; while it is null, ask notes nothing.
    const CarSession* session = nullptr;
    std::vector<bool> exportsEnabled;
    // Runs inside ask while the box counts as open, before the answer is taken.
    std::function<void(const Message&)> whileAsked;

    // Notes the exports' state and runs whileAsked before the base class answers, so whatever
    // whileAsked does happens while the question is still open.
    Answer ask(const Message& message) override {
        if (session) exportsEnabled.push_back(session->exportsEnabled());
        if (whileAsked) whileAsked(message);
        return TableQuestions::ask(message);
    }
};

// questions is declared before session, so the session, which is built with questions, is
// destroyed first. folder follows temp, so it is initialized from temp's path.
struct Game {
    testsupport::TempFolder temp;
    fs::path folder = temp.path() / "game";
    WatchingQuestions questions;
    std::optional<CarSession> session;

    // The default writes knownTable() into a full-length vnt.exe; std::nullopt leaves the game
    // folder without one.
    explicit Game(const std::optional<Bytes>& executable = executableHolding(knownTable())) {
        fs::create_directory(folder);
        if (executable) testsupport::writeFile(exe(), *executable);
    }

    fs::path exe() const { return folder / "vnt.exe"; }
    CarSession& start() {
        // emplace replaces any earlier session. The pointer is set before start() so that a
        // question asked during start is noted too.
        session.emplace(folder, questions);
        questions.session = &*session;
        session->start();
        return *session;
    }
    // Files chosen in the dialogs, in the game folder; nullptr cancels.
    void choose(const std::vector<const char*>& names) {
        // Each name is pushed in order, joined to the game folder; nullptr becomes an empty entry.
        for (const char* name : names) questions.files.push_back(name ? std::optional(folder / name) : std::nullopt);
    }
    void write(const char* name, std::span<const std::uint8_t> bytes) const {
        testsupport::writeFile(folder / name, bytes);
    }
    Files files() const { return filesIn(folder); }
    // Another program sets horse powers in vnt.exe's table, leaving the rest of the file.
    void otherProgramWrites(const std::vector<std::pair<int, int>>& horsePowers) const {
        // Only the table's bytes are replaced; the bytes around them are written back as they were
        // read.
        Bytes bytes = testsupport::readFile(exe());
        const CarTable table =
            withHorsePowers(testsupport::tableOf(std::span(bytes).subspan(CarTableOffset)), horsePowers);
        std::ranges::copy(tableBytes(table), bytes.begin() + CarTableOffset);
        testsupport::writeFile(exe(), bytes);
    }
    // Lists the questions in the order asked, each described with the game folder as <game>.
    std::vector<std::string> asked() const {
        std::vector<std::string> described;
        for (const Message& message : questions.asked) described.push_back(describe(message, folder));
        return described;
    }
    std::vector<std::string> choices() const {
        std::vector<std::string> described;
        for (const FileChoice& choice : questions.choices) described.push_back(describe(choice, folder));
        return described;
    }
};

// Collects the cars the session reports as changed, in ascending order.
std::vector<int> changedCars(const CarSession& session) {
    std::vector<int> cars;
    for (int car = 0; car < CarCount; ++car)
        if (session.changed(car)) cars.push_back(car);
    return cars;
}

// Every field as the window shows it, in carFields' order (drive, gears,
// mass, horse power, max RPM, the four accelerations).
std::vector<std::string> shownFields(const CarSession& session) {
    // A choice field reads "choice n" when the session gives an item and "no choice" otherwise;
    // every other field is its text as shown.
    std::vector<std::string> shown;
    for (const CarFieldInfo& info : carFields) {
        if (info.kind != FieldKind::choice) {
            shown.push_back(session.fieldText(info.field));
        } else if (const std::optional<int> item = session.choice(info.field)) {
            shown.emplace_back("choice " + std::to_string(*item));
        } else {
            shown.emplace_back("no choice");
        }
    }
    return shown;
}

// What car k of knownTable() shows.
std::vector<std::string> knownShown(int k) {
    // Car 3, for example, shows choice 1, 6 gears, mass 903, horse power 103, max RPM 6003 and
    // accelerations 13, 53, 93 and 133.
    const auto text = [](int value) { return std::to_string(value); };
    return {"choice " + text(k % 2),
            text(3 + k % 5),
            text(900 + k),
            text(100 + k),
            text(6000 + k),
            text(10 + k),
            text(50 + k),
            text(90 + k),
            text(130 + k)};
}

// The controls' first values, before any car is shown.
const std::vector<std::string> FirstValues = {"no choice", "6", "", "0", "0", "0", "0", "0", "0"};

// The stored horse power as decimal text, for comparing with what the field shows.
std::string horsePowerText(const CarTable& table, int car) {
    return std::to_string(readField(record(table, car), CarField::horsePower));
}

// Car `car` with its horse power typed and the field left.
void editHorsePower(CarSession& session, int car, int horsePower) {
    // leaveField ends the edit, so a later edit of the same field of this car becomes its own undo
    // step.
    session.pickCar(car);
    session.typeField(CarField::horsePower, std::to_string(horsePower));
    session.leaveField();
}

// A case prints as its name.
template <typename Case>
requires requires(const Case& c) {
    { c.name } -> std::convertible_to<const char*>;
}
// Lets GoogleTest print a parameter by its name. The constraint limits this overload to types with
// a name convertible to const char*.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts only letters, digits and underscores in parameter names, so every other
    // character becomes '_'. For example, "ends before the table" gives "ends_before_the_table".
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// ---------------------------------------------------------------------------
// Start-up

TEST(StartTest, ListsEveryCarAndShowsCarZero) {
    CarTable table = knownTable();
    // A zero byte does not end the name; Windows-1252 "é€".
    testsupport::setName(record(table, 1), std::string_view("Ca\0r \xE9\x80", 7));
    Game game(executableHolding(table));
    const CarSession& session = game.start();

    std::vector<std::string> expected;
    expected.reserve(CarCount);
    // Car 1's list text drops its zero byte and shows its two high bytes in their UTF-8 form;
    // every other car shows knownTable()'s "Car NN".
    for (int k = 0; k < CarCount; ++k)
        expected.push_back(k == 1 ? "Car \xC3\xA9\xE2\x82\xAC" : "Car " + session::carNumberText(k));
    EXPECT_EQ(session.listTexts(), expected);
    // No list entry is picked, yet car 0 is selected and its fields are shown.
    EXPECT_EQ(session.pickedEntry(), std::nullopt);
    EXPECT_EQ(session.selectedCar(), 0);
    EXPECT_EQ(shownFields(session), knownShown(0));
    EXPECT_TRUE(sameTables(session.table(), table));
    EXPECT_EQ(changedCars(session), std::vector<int>());
    EXPECT_TRUE(game.questions.asked.empty());
}

// After the failed start, only its one error may be asked. Every operation must then ask nothing
// more, open no dialog, write no file, record no undo step, pick no entry and keep the
// value-initialized table.
TEST(StartTest, WithoutVntExeEveryOneCarOperationDoesNothing) {
    Game game(std::nullopt);
    CarSession& session = game.start();
    EXPECT_EQ(game.asked(), std::vector<std::string>{errorBox("File not found.")});
    EXPECT_TRUE(session.listTexts().empty());
    EXPECT_EQ(session.selectedCar(), std::nullopt);
    EXPECT_EQ(shownFields(session), FirstValues);

    // A file is queued and one is written, so an operation that did open a dialog or load a car
    // would have something to act on and would show in the checks.
    game.choose({"car.c00", "car"});
    game.write("car.c00", testsupport::bytesOf(recordBytes(variantTable(1), 0)));
    const Files before = game.files();
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"type",
         [&] {
             session.typeField(CarField::horsePower, "350");
             session.leaveField();
         }},
        {"step",
         [&] {
             session.stepField(CarField::gearsNumber, 1);
             session.leaveField();
         }},
        {"pick a choice", [&] { session.pickChoice(CarField::drive, 1); }},
        {"pick a car", [&] { session.pickCar(0); }},
        {"copy", [&] { session.apply(0, 1); }},
        {"exchange", [&] { session.apply(1, 1); }},
        {"load car", [&] { session.loadCar(); }},
        {"save car", [&] { session.saveCar(); }},
        {"export car", [&] { session.exportCar(); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        operation();
        // The single question is the start-up error.
        EXPECT_EQ(game.questions.asked.size(), 1u);
        EXPECT_TRUE(game.questions.choices.empty());
        EXPECT_TRUE(differences(before, game.files()).empty());
        EXPECT_FALSE(session.canUndo());
        EXPECT_EQ(session.pickedEntry(), std::nullopt);
        EXPECT_TRUE(sameTables(session.table(), CarTable{}));
    }
}

struct ShortCase {
    const char* name;
    std::size_t length;
    std::vector<std::string> listTexts;
};

// clang-format off
const ShortCase shortCases[] = {
    {"ends before the table", 1000, {""}},
    {"ends where car 2 begins", CarTableOffset + 2 * CarRecordSize, {"Car 00", "Car 01", ""}},
    {"ends after the tenth name byte of car 4", CarTableOffset + 4 * CarRecordSize + 10,
     {"Car 00", "Car 01", "Car 02", "Car 03", "Longer nam"}},
};
// clang-format on

class ShortExecutableTest : public testing::TestWithParam<ShortCase> {};

// A cut executable still lists an entry for each car it reaches. Cut where car 2 begins, it lists
// cars 0 and 1 plus an empty entry for car 2; cut 10 bytes into car 4, that car lists "Longer
// nam". One error is asked and no car's values are shown.
TEST_P(ShortExecutableTest, ListsWhatWasReadAndShowsNothing) {
    const ShortCase& c = GetParam();
    CarTable table = knownTable();
    // Car 4 gets a name longer than ten bytes, so a cut inside it shows in the list text.
    testsupport::setName(record(table, 4), "Longer name 04");
    Game game(executableHolding(table, c.length));
    const CarSession& session = game.start();

    EXPECT_EQ(session.listTexts(), c.listTexts);
    EXPECT_EQ(game.asked(), std::vector<std::string>{errorBox("Read beyond end of file.")});
    // Car 0 is selected, but the fields keep their first values.
    EXPECT_EQ(session.selectedCar(), 0);
    EXPECT_EQ(session.pickedEntry(), std::nullopt);
    EXPECT_EQ(shownFields(session), FirstValues);
    // The bytes that were there, zeros after them.
    Bytes expected(CarTableSize, 0);
    // This counts the table bytes present in the file: for the cut 10 bytes into car 4, that is 4
    // * CarRecordSize + 10.
    const std::size_t read = c.length > CarTableOffset ? c.length - CarTableOffset : 0;
    std::copy_n(tableBytes(table).begin(), read, expected.begin());
    EXPECT_TRUE(sameBytes(testsupport::bytesOf(session.table()), expected));
}

INSTANTIATE_TEST_SUITE_P(Reads, ShortExecutableTest, testing::ValuesIn(shortCases), caseName<ShortCase>);

// ---------------------------------------------------------------------------
// What the fields show

struct ShownCase {
    const char* name;
    CarField field;
    Bytes stored;
    std::string shown;
};

// clang-format off
const ShownCase shownCases[] = {
    {"gears above the range show the maximum", CarField::gearsNumber, {9}, "7"},
    {"gears below the range show the minimum", CarField::gearsNumber, {0}, "3"},
    {"max RPM above the range shows the maximum", CarField::maxRpm, {0xE0, 0x2E}, "10000"},
    {"mass is two bytes, low first", CarField::mass, {182, 3}, "950"},
    {"drive without a name shows no choice", CarField::drive, {2}, "no choice"},
    {"drive with a name shows it", CarField::drive, {1}, "choice 1"},
};
// clang-format on

class ShownTest : public testing::TestWithParam<ShownCase> {};

// Stored values beyond a field's range show clamped but stay in the table, the car is not marked
// changed and nothing is recorded. Two-byte fields are low byte first: mass {182, 3} is 182 + 3 *
// 256 = 950, and max RPM {0xE0, 0x2E} is 12000, shown as 10000.
TEST_P(ShownTest, ClampsForShowingAndKeepsTheRecord) {
    const ShownCase& c = GetParam();
    CarTable table = knownTable();
    // Overwrites car 2's field at its offset in the record, before vnt.exe is written from the
    // table.
    std::ranges::copy(c.stored, recordBytes(table, 2).begin() + static_cast<std::ptrdiff_t>(fieldOffset(c.field)));
    Game game(executableHolding(table));
    CarSession& session = game.start();
    session.pickCar(2);

    // The field's position in carFields, which is also its position in shownFields.
    const auto index = std::ranges::find(carFields, c.field, &CarFieldInfo::field) - carFields.begin();
    EXPECT_EQ(shownFields(session)[static_cast<std::size_t>(index)], c.shown);
    EXPECT_EQ(session.pickedEntry(), 2);
    EXPECT_TRUE(sameTables(session.table(), table));
    EXPECT_FALSE(session.changed(2));
    EXPECT_FALSE(session.canUndo());
}

INSTANTIATE_TEST_SUITE_P(Fields, ShownTest, testing::ValuesIn(shownCases), caseName<ShownCase>);

// ---------------------------------------------------------------------------
// Typing, stepping, leaving

constexpr CarField Accel = CarField::firstGearAccelShort;

// Reads the value the table holds, which can differ from the field's text while an edit is open.
unsigned stored(const CarSession& session, int car, CarField field) {
    return readField(record(session.table(), car), field);
}

// Typed 300 is stored as its low byte, 300 - 256 = 44, until the field is left; leaving clamps it
// to 255 and shows that.
TEST(EditTest, TypedBeyondTheRangeStoresTheLowByteUntilLeft) {
    Game game;
    CarSession& session = game.start();
    session.typeField(Accel, "300");
    EXPECT_EQ(session.fieldText(Accel), "300");
    EXPECT_EQ(stored(session, 0, Accel), 44u);

    session.leaveField();
    EXPECT_EQ(session.fieldText(Accel), "255");
    EXPECT_EQ(stored(session, 0, Accel), 255u);
    EXPECT_EQ(session.undoCaption(), "Undo 1st gear acceleration (short gears)");

    // Typing and leaving were one step.
    session.undo();
    // Car 0's first acceleration in knownTable() is 10.
    EXPECT_EQ(session.fieldText(Accel), "10");
    EXPECT_EQ(stored(session, 0, Accel), 10u);
    EXPECT_FALSE(session.canUndo());
}

struct LeaveCase {
    const char* name;
    std::function<void(Game&)> leave;
};

// Each case ends the edit of the emptied field in a different way, and every one must leave the
// stored minimum shown.
const LeaveCase leaveCases[] = {
    {"leaving the field", [](Game& g) { g.session->leaveField(); }},
    {"typing another field", [](Game& g) { g.session->typeField(CarField::horsePower, "101"); }},
    {"stepping another field", [](Game& g) { g.session->stepField(CarField::maxRpm, 1); }},
    {"picking a choice", [](Game& g) { g.session->pickChoice(CarField::drive, 1); }},
    {"a cancelled save",
     [](Game& g) {
         g.choose({nullptr});
         g.session->saveAll();
     }},
    {"export car", [](Game& g) { g.session->exportCar(); }},
};

class EmptiedFieldTest : public testing::TestWithParam<LeaveCase> {};

// Emptying the field stores the minimum, 3 gears, at once, while its text stays empty until the
// edit ends.
TEST_P(EmptiedFieldTest, StoresTheMinimumAtOnceAndShowsItOnceLeft) {
    Game game;
    CarSession& session = game.start();
    session.pickCar(1);
    session.typeField(CarField::gearsNumber, "");
    EXPECT_EQ(stored(session, 1, CarField::gearsNumber), 3u);
    EXPECT_EQ(session.fieldText(CarField::gearsNumber), "");

    GetParam().leave(game);
    EXPECT_EQ(session.fieldText(CarField::gearsNumber), "3");
    EXPECT_EQ(stored(session, 1, CarField::gearsNumber), 3u);
}

INSTANTIATE_TEST_SUITE_P(Leaving, EmptiedFieldTest, testing::ValuesIn(leaveCases), caseName<LeaveCase>);

struct StepCase {
    const char* name;
    int car;
    CarField field;
    // Text typed before stepping; std::nullopt types nothing.
    std::optional<std::string> typed;
    // The step counts of successive stepField calls.
    std::vector<int> steps;
    std::string shown;
    unsigned value;
    // Whether anything was written, which also decides whether the car counts as changed.
    bool undoable;
};

// Car 0 has 3 gears and accelerations from 10, car 4 has 7 gears.
// clang-format off
const StepCase stepCases[] = {
    {"from the stored value", 0, CarField::gearsNumber, std::nullopt, {2}, "5", 5, true},
    {"from the typed value", 0, CarField::gearsNumber, "05", {1}, "6", 6, true},
    {"from beyond the range, clamped", 0, Accel, "300", {-1}, "255", 255, true},
    {"from empty, from the minimum", 0, Accel, "", {1}, "1", 1, true},
    {"two steps are one undo step", 0, CarField::gearsNumber, std::nullopt, {1, 1}, "5", 5, true},
    {"up at the maximum writes nothing", 4, CarField::gearsNumber, std::nullopt, {1}, "7", 7, false},
    {"down at the minimum writes nothing", 0, CarField::gearsNumber, std::nullopt, {-1}, "3", 3, false},
};
// clang-format on

class StepTest : public testing::TestWithParam<StepCase> {};

// Steps start from the field's text, clamped, or from the minimum when it is empty: "05" plus 1
// gives 6 and "" plus 1 gives 1. A step past either end of the range writes nothing.
TEST_P(StepTest, StepsFromWhatTheFieldHolds) {
    const StepCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    session.pickCar(c.car);
    if (c.typed) session.typeField(c.field, *c.typed);
    for (int steps : c.steps) session.stepField(c.field, steps);
    EXPECT_EQ(session.fieldText(c.field), c.shown);
    EXPECT_EQ(stored(session, c.car, c.field), c.value);

    EXPECT_EQ(session.canUndo(), c.undoable);
    EXPECT_EQ(session.changed(c.car), c.undoable);
    // Called even when nothing was recorded; the table must be knownTable() either way.
    session.undo();
    EXPECT_FALSE(session.canUndo());
    EXPECT_TRUE(sameTables(session.table(), knownTable()));
}

INSTANTIATE_TEST_SUITE_P(Steps, StepTest, testing::ValuesIn(stepCases), caseName<StepCase>);

// ---------------------------------------------------------------------------
// The history

struct HistoryCase {
    const char* name;
    std::function<void(CarSession&)> edit;
    // The undo entries, the next one first.
    std::vector<std::string> undoCaptions;
};

// A short form for the history cases, which only type.
void type(CarSession& s, CarField field, const char* text) { s.typeField(field, text); }

// Car 0's known horse power is 100, so typing 100 again leaves no step, and typing on past it
// makes one.
const HistoryCase historyCases[] = {
    {"keystrokes of one field of one car are one step",
     [](CarSession& s) {
         type(s, CarField::horsePower, "1");
         type(s, CarField::horsePower, "13");
         type(s, CarField::horsePower, "135");
     },
     {"Undo horse power"}},
    {"a field left and typed again is two steps",
     [](CarSession& s) {
         type(s, CarField::horsePower, "135");
         s.leaveField();
         type(s, CarField::horsePower, "136");
     },
     {"Undo horse power", "Undo horse power"}},
    {"two fields of one car are two steps",
     [](CarSession& s) {
         type(s, CarField::horsePower, "135");
         type(s, CarField::maxRpm, "7000");
     },
     {"Undo max RPM", "Undo horse power"}},
    {"one field of two cars is two steps",
     [](CarSession& s) {
         type(s, CarField::horsePower, "135");
         s.pickCar(1);
         type(s, CarField::horsePower, "135");
     },
     {"Undo horse power", "Undo horse power"}},
    {"typed back to the old value leaves no step",
     [](CarSession& s) {
         type(s, CarField::horsePower, "135");
         type(s, CarField::horsePower, "100");
     },
     {}},
    {"typed back and on is a step again",
     [](CarSession& s) {
         type(s, CarField::horsePower, "135");
         type(s, CarField::horsePower, "100");
         type(s, CarField::horsePower, "140");
     },
     {"Undo horse power"}},
    {"typed and stepped is one step",
     [](CarSession& s) {
         type(s, CarField::horsePower, "135");
         s.stepField(CarField::horsePower, 1);
     },
     {"Undo horse power"}},
    {"each pick of a choice is a step",
     [](CarSession& s) {
         s.pickChoice(CarField::drive, 1);
         s.pickChoice(CarField::drive, 0);
     },
     {"Undo drive", "Undo drive"}},
    {"picking the shown choice is none", [](CarSession& s) { s.pickChoice(CarField::drive, 0); }, {}},
};

class HistoryTest : public testing::TestWithParam<HistoryCase> {};

// Undoes every step, noting each caption first, and then expects knownTable() and the selected
// car's known fields back.
TEST_P(HistoryTest, StepsAndWhatUndoRestores) {
    const HistoryCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    c.edit(session);
    std::vector<std::string> captions;
    // Stops one caption past the expected count, so a history that never empties cannot loop
    // forever and still shows as a mismatch.
    while (session.canUndo() && captions.size() <= c.undoCaptions.size()) {
        captions.push_back(session.undoCaption());
        session.undo();
    }
    EXPECT_EQ(captions, c.undoCaptions);
    // Plain "Undo" is the caption once nothing is left to undo.
    EXPECT_EQ(session.undoCaption(), "Undo");
    EXPECT_TRUE(sameTables(session.table(), knownTable()));
    // value() throws if no car is selected, which fails the test.
    EXPECT_EQ(shownFields(session), knownShown(session.selectedCar().value()));
}

INSTANTIATE_TEST_SUITE_P(Edits, HistoryTest, testing::ValuesIn(historyCases), caseName<HistoryCase>);

// The history alone, for what the session never asks of it: edits of one
// field of two cars without the field being left in between.
struct EditsCase {
    const char* name;
    // Car, field, value; the edit is ended before an entry with `ended`.
    struct Edit {
        int car;
        CarField field;
        int value;
        bool ended = false;
    };
    std::vector<Edit> edits;
    std::size_t steps;
};

// clang-format off
const EditsCase editsCases[] = {
    {"one field of one car", {{0, CarField::horsePower, 1}, {0, CarField::horsePower, 2}}, 1},
    {"two fields of one car", {{0, CarField::horsePower, 1}, {0, CarField::maxRpm, 2}}, 2},
    {"one field of two cars", {{0, CarField::horsePower, 1}, {1, CarField::horsePower, 2}}, 2},
    {"ended in between", {{0, CarField::horsePower, 1}, {0, CarField::horsePower, 2, true}}, 2},
    {"back to where it began", {{0, CarField::horsePower, 1}, {0, CarField::horsePower, 100}}, 0},
};
// clang-format on

class TableHistoryTest : public testing::TestWithParam<EditsCase> {};

TEST_P(TableHistoryTest, EditsOfOneFieldOfOneCarAreOneStep) {
    const EditsCase& c = GetParam();
    // Each edit writes one field, passes the tables before and after to recordEdit with its car
    // and field, and is then undone back to knownTable().
    session::TableHistory history;
    CarTable table = knownTable();
    for (const EditsCase::Edit& edit : c.edits) {
        if (edit.ended) history.endEdit();
        const CarTable before = table;
        writeField(record(table, edit.car), edit.field, edit.value);
        history.recordEdit("edit", edit.car, edit.field, before, table);
    }
    std::size_t steps = 0;
    CarTable restored = table;
    for (; history.nextUndo() && steps <= c.steps; ++steps) restored = history.undo().before;
    // Car 0's known horse power is 100, so the last case's edits end where they began and leave 0
    // steps.
    EXPECT_EQ(steps, c.steps);
    EXPECT_TRUE(sameTables(restored, knownTable()));
}

INSTANTIATE_TEST_SUITE_P(Edits, TableHistoryTest, testing::ValuesIn(editsCases), caseName<EditsCase>);

// 101 steps set car 0's horse power to 1 through 101. Only MaxSteps are kept, so the first is
// dropped, and the oldest step left is the second, whose before table is tables[1].
TEST(TableHistoryTest, KeepsTheNewestHundredSteps) {
    session::TableHistory history;
    std::vector<CarTable> tables = {knownTable()};
    for (int k = 1; k <= 101; ++k) {
        tables.push_back(withHorsePowers(knownTable(), {{0, k}}));
        // std::nullopt records a step tied to no car.
        history.record("step", std::nullopt, tables[tables.size() - 2], tables.back());
    }
    std::size_t steps = 0;
    const CarTable* oldest = nullptr;
    // The loop stops after at most 102 undos; oldest points at the before table of the last one.
    for (; history.nextUndo() && steps <= 101; ++steps) oldest = &history.undo().before;
    EXPECT_EQ(steps, session::TableHistory::MaxSteps);
    ASSERT_NE(oldest, nullptr);
    EXPECT_TRUE(sameTables(*oldest, tables[1]));
}

// apply(0, 5) copies from car 5, and the captions name that car by its two-digit number.
TEST(HistoryTest, CaptionsNameTheNextSteps) {
    Game game;
    CarSession& session = game.start();
    EXPECT_EQ(session.undoCaption(), "Undo");
    EXPECT_EQ(session.redoCaption(), "Redo");
    session.apply(0, 5);
    EXPECT_EQ(session.undoCaption(), "Undo copy from 05");
    EXPECT_EQ(session.redoCaption(), "Redo");
    session.undo();
    EXPECT_EQ(session.undoCaption(), "Undo");
    EXPECT_EQ(session.redoCaption(), "Redo copy from 05");
    session.redo();
    EXPECT_EQ(session.undoCaption(), "Undo copy from 05");
    EXPECT_EQ(session.redoCaption(), "Redo");
    // A new step drops the undone ones.
    session.undo();
    session.typeField(CarField::horsePower, "135");
    EXPECT_EQ(session.undoCaption(), "Undo horse power");
    EXPECT_EQ(session.redoCaption(), "Redo");
}

// Undo and redo select the step's car, 3, even with car 7 picked, and show its values.
TEST(HistoryTest, UndoAndRedoGoToTheStepsCar) {
    Game game;
    CarSession& session = game.start();
    editHorsePower(session, 3, 350);
    session.pickCar(7);
    session.undo();
    EXPECT_EQ(session.pickedEntry(), 3);
    EXPECT_EQ(shownFields(session), knownShown(3));
    session.pickCar(7);
    session.redo();
    EXPECT_EQ(session.pickedEntry(), 3);
    EXPECT_EQ(session.fieldText(CarField::horsePower), "350");
}

struct WholeTableCase {
    const char* name;
    std::function<void(Game&)> run;
    std::string undoCaption;
};

const WholeTableCase wholeTableCases[] = {
    {"set defaults",
     [](Game& g) {
         g.write("vnt_cars.all", tableBytes(variantTable(1)));
         g.session->setDefaults();
     },
     "Undo set defaults"},
    {"load all",
     [](Game& g) {
         g.write("cars.acf", tableBytes(variantTable(1)));
         g.choose({"cars.acf"});
         g.session->loadAll();
     },
     "Undo load all"},
};

class WholeTableTest : public testing::TestWithParam<WholeTableCase> {};

// Whole-table steps tie to no car: undo and redo leave car 8 picked, showing its known values and
// then variantTable(1)'s horse power, 8 + 1000 = 1008.
TEST_P(WholeTableTest, UndoAndRedoKeepTheSelection) {
    Game game;
    CarSession& session = game.start();
    session.pickCar(5);
    GetParam().run(game);
    EXPECT_EQ(session.undoCaption(), GetParam().undoCaption);
    session.pickCar(8);
    session.undo();
    EXPECT_EQ(session.pickedEntry(), 8);
    EXPECT_EQ(shownFields(session), knownShown(8));
    session.redo();
    EXPECT_EQ(session.pickedEntry(), 8);
    EXPECT_EQ(session.fieldText(CarField::horsePower), "1008");
}

INSTANTIATE_TEST_SUITE_P(Steps, WholeTableTest, testing::ValuesIn(wholeTableCases), caseName<WholeTableCase>);

// ---------------------------------------------------------------------------
// Operations that change the table

// Car `car` with every byte after its name from `from`, as a copy or a load of one car leaves it.
CarTable withValuesOf(CarTable table, int car, const CarRecord& from) {
    record(table, car).spec = from.spec;
    return table;
}

struct ChangeCase {
    const char* name;
    // Files put in the game folder, then the files chosen.
    std::function<void(Game&)> files;
    std::vector<const char*> chosen;
    std::function<void(CarSession&)> run;
    std::vector<std::string> choices;
    // Called when the test runs, giving the table expected after the operation.
    std::function<CarTable()> table;
    std::vector<int> changed;
    std::string undoCaption;
    // What the horse power field shows then: the car is shown again, or the
    // field keeps what was typed.
    std::string horsePower;
};

std::vector<int> allCars() {
    std::vector<int> cars(CarCount);
    for (int car = 0; car < CarCount; ++car) cars[static_cast<std::size_t>(car)] = car;
    return cars;
}

// Used by cases that put no file in the game folder.
void noFiles(Game&) {}

// In each case car 3 is picked and "0103" typed. The last field is what horse power then shows:
// the table's value where car 3 is shown anew, such as 1003 after set defaults or 105 after
// copying car 5, and the typed "0103" where the operation is cancelled or lacks an operation or
// car.
const ChangeCase changeCases[] = {
    {"set defaults",
     [](Game& g) { g.write("vnt_cars.all", tableBytes(variantTable(1))); },
     {},
     [](CarSession& s) { s.setDefaults(); },
     {},
     [] { return variantTable(1); },
     allCars(),
     "Undo set defaults",
     "1003"},
    {"set defaults finds the file as Windows does",
     [](Game& g) { g.write("VNT_Cars.ALL", tableBytes(variantTable(1))); },
     {},
     [](CarSession& s) { s.setDefaults(); },
     {},
     [] { return variantTable(1); },
     allCars(),
     "Undo set defaults",
     "1003"},
    {"load car takes the values and not the name",
     [](Game& g) { g.write("car.cVa", recordBytes(variantTable(1), 9)); },
     {"car.cVa"},
     [](CarSession& s) { s.loadCar(); },
     {OpenCarFile},
     [] { return withValuesOf(knownTable(), 3, record(variantTable(1), 9)); },
     {3},
     "Undo load car",
     "1009"},
    {"load car cancelled",
     noFiles,
     {nullptr},
     [](CarSession& s) { s.loadCar(); },
     {OpenCarFile},
     knownTable,
     {},
     "Undo",
     "0103"},
    {"load all",
     [](Game& g) { g.write("cars.acf", tableBytes(variantTable(2))); },
     {"cars.acf"},
     [](CarSession& s) { s.loadAll(); },
     {OpenAllCarsFile},
     [] { return variantTable(2); },
     allCars(),
     "Undo load all",
     "2003"},
    {"load all cancelled",
     noFiles,
     {nullptr},
     [](CarSession& s) { s.loadAll(); },
     {OpenAllCarsFile},
     knownTable,
     {},
     "Undo",
     "0103"},
    {"copy from",
     noFiles,
     {},
     [](CarSession& s) { s.apply(0, 5); },
     {},
     [] { return withValuesOf(knownTable(), 3, record(knownTable(), 5)); },
     {3},
     "Undo copy from 05",
     "105"},
    {"exchange with",
     noFiles,
     {},
     [](CarSession& s) { s.apply(1, 5); },
     {},
     [] {
         // Both cars take the other's values from knownTable(), not from the table after the first
         // copy.
         const CarTable known = knownTable();
         return withValuesOf(withValuesOf(known, 3, record(known, 5)), 5, record(known, 3));
     },
     {3, 5},
     "Undo exchange with 05",
     "105"},
    {"exchange with its own car", noFiles, {}, [](CarSession& s) { s.apply(1, 3); }, {}, knownTable, {}, "Undo", "103"},
    {"apply without an operation",
     noFiles,
     {},
     [](CarSession& s) { s.apply(std::nullopt, 5); },
     {},
     knownTable,
     {},
     "Undo",
     "0103"},
    {"apply without a car",
     noFiles,
     {},
     [](CarSession& s) { s.apply(0, std::nullopt); },
     {},
     knownTable,
     {},
     "Undo",
     "0103"},
};

class ChangeTest : public testing::TestWithParam<ChangeCase> {};

// Each operation makes at most one undo step, asks nothing and writes no file; undoing it shows
// car 3 again with its known 103.
TEST_P(ChangeTest, ChangesTheTableAsOneStep) {
    const ChangeCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    c.files(game);
    game.choose(c.chosen);
    session.pickCar(3);
    // Car 3's own horse power as the player may type it: the field shows it
    // so until the car is shown again.
    session.typeField(CarField::horsePower, "0103");
    // Taken after typing, so only what the operation does shows in the differences.
    const Files before = game.files();

    c.run(session);
    EXPECT_EQ(game.choices(), c.choices);
    EXPECT_TRUE(game.questions.asked.empty());
    EXPECT_EQ(differences(before, game.files()), std::vector<std::string>());
    EXPECT_TRUE(sameTables(session.table(), c.table()));
    EXPECT_EQ(changedCars(session), c.changed);
    EXPECT_EQ(session.undoCaption(), c.undoCaption);
    EXPECT_EQ(session.pickedEntry(), 3);
    EXPECT_EQ(session.fieldText(CarField::horsePower), c.horsePower);

    // Runs only where a step was recorded; the other cases already hold knownTable().
    if (session.canUndo()) {
        session.undo();
        EXPECT_EQ(session.pickedEntry(), 3);
        EXPECT_EQ(session.fieldText(CarField::horsePower), "103");
    }
    EXPECT_TRUE(sameTables(session.table(), knownTable()));
    EXPECT_EQ(changedCars(session), std::vector<int>());
}

INSTANTIATE_TEST_SUITE_P(Operations, ChangeTest, testing::ValuesIn(changeCases), caseName<ChangeCase>);

// ---------------------------------------------------------------------------
// Operations that write files

// Car 7's horse power 444, then car 3's 350, which stays selected.
CarTable editedTable() { return withHorsePowers(knownTable(), {{7, 444}, {3, 350}}); }

struct WriteCase {
    const char* name;
    // A file in the way, or none.
    const char* existing;
    std::vector<const char*> chosen;
    // The answers given to the questions, in order.
    std::vector<Answer> answers;
    std::function<void(CarSession&)> run;
    std::vector<std::string> choices;
    std::vector<std::string> asked;
    std::vector<std::string> written;
    // The bytes of the one file written (vnt.exe for an export), from the table edited.
    std::function<Bytes(const CarTable&)> contents;
    std::vector<int> changed;
};

// Car 3 is selected, so a saved car file holds its record.
Bytes carThree(const CarTable& table) { return testsupport::bytesOf(recordBytes(table, 3)); }
Bytes allCarsBytes(const CarTable& table) { return testsupport::bytesOf(table); }

// clang-format off
const WriteCase writeCases[] = {
    {"save car", nullptr, {"mine"}, {}, [](CarSession& s) { s.saveCar(); }, {saveCarFile("Ca")}, {}, {"+mine.cCa"},
     carThree, {3, 7}},
    {"save car adds the extension to a name that has it", nullptr, {"mine.cCa"}, {}, [](CarSession& s) { s.saveCar(); },
     {saveCarFile("Ca")}, {}, {"+mine.cCa.cCa"}, carThree, {3, 7}},
    {"save car over a file, yes", "mine.cCa", {"mine"}, {Answer::yes}, [](CarSession& s) { s.saveCar(); },
     {saveCarFile("Ca")}, {existsBox("mine.cCa")}, {"~mine.cCa"}, carThree, {3, 7}},
    {"save car over a file, no", "mine.cCa", {"mine"}, {Answer::no}, [](CarSession& s) { s.saveCar(); },
     {saveCarFile("Ca")}, {existsBox("mine.cCa")}, {}, nullptr, {3, 7}},
    {"save car cancelled", nullptr, {nullptr}, {}, [](CarSession& s) { s.saveCar(); }, {saveCarFile("Ca")}, {}, {},
     nullptr, {3, 7}},
    {"save all", nullptr, {"all"}, {}, [](CarSession& s) { s.saveAll(); }, {SaveAllCarsFile}, {}, {"+all.acf"},
     allCarsBytes, {3, 7}},
    {"save all adds the extension to a name that has it", nullptr, {"all.acf"}, {}, [](CarSession& s) { s.saveAll(); },
     {SaveAllCarsFile}, {}, {"+all.acf.acf"}, allCarsBytes, {3, 7}},
    {"save all over a file, yes", "all.acf", {"all"}, {Answer::yes}, [](CarSession& s) { s.saveAll(); },
     {SaveAllCarsFile}, {existsBox("all.acf")}, {"~all.acf"}, allCarsBytes, {3, 7}},
    {"save all over a file, no", "all.acf", {"all"}, {Answer::no}, [](CarSession& s) { s.saveAll(); },
     {SaveAllCarsFile}, {existsBox("all.acf")}, {}, nullptr, {3, 7}},
    {"save all cancelled", nullptr, {nullptr}, {}, [](CarSession& s) { s.saveAll(); }, {SaveAllCarsFile}, {}, {},
     nullptr, {3, 7}},
    {"export car writes the selected car", nullptr, {}, {}, [](CarSession& s) { s.exportCar(); }, {}, {},
     {"+vnt.bak", "~vnt.exe"},
     [](const CarTable&) { return executableHolding(withHorsePowers(knownTable(), {{3, 350}})); }, {7}},
    {"export all", nullptr, {}, {}, [](CarSession& s) { s.exportAll(); }, {}, {}, {"+vnt.bak", "~vnt.exe"},
     [](const CarTable& table) { return executableHolding(table); }, {}},
};
// clang-format on

class WriteTest : public testing::TestWithParam<WriteCase> {};

// Cars 7 and 3 are edited, with 3 left selected, and each case is checked for the dialogs,
// questions and files it touched. Saves keep both cars changed. Exporting car 3 writes only its
// record into vnt.exe, leaving car 7 changed, while exporting all clears both.
TEST_P(WriteTest, WritesWhereItSays) {
    const WriteCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    editHorsePower(session, 7, 444);
    editHorsePower(session, 3, 350);
    // Three bytes in the way, which a save answered yes must replace.
    if (c.existing) game.write(c.existing, Bytes{1, 2, 3});
    game.choose(c.chosen);
    game.questions.answers.assign(c.answers.begin(), c.answers.end());
    const Files before = game.files();
    const CarTable edited = editedTable();
    // Checks that both edits landed before anything is saved.
    ASSERT_TRUE(sameTables(session.table(), edited));

    c.run(session);
    EXPECT_EQ(game.choices(), c.choices);
    EXPECT_EQ(game.asked(), c.asked);
    EXPECT_TRUE(game.questions.unexpected.empty());
    const Files after = game.files();
    const std::vector<std::string> written = differences(before, after);
    EXPECT_EQ(written, c.written);
    // The file written holds what it should; an export keeps the old vnt.exe as vnt.bak.
    for (const std::string& change : written) {
        const std::string name = change.substr(1);
        // vnt.bak must hold vnt.exe's bytes from before the export.
        if (name == "vnt.bak") {
            EXPECT_TRUE(sameBytes(after.at(name), before.at("vnt.exe")));
        } else {
            // Every written file other than vnt.bak needs expected contents.
            ASSERT_TRUE(c.contents) << name;
            EXPECT_TRUE(sameBytes(after.at(name), c.contents(edited))) << name;
        }
    }
    EXPECT_TRUE(sameTables(session.table(), edited));
    EXPECT_EQ(changedCars(session), c.changed);
    // Saving and exporting record no undo step, so the last edit is still next to undo.
    EXPECT_EQ(session.undoCaption(), "Undo horse power");
}

INSTANTIATE_TEST_SUITE_P(Operations, WriteTest, testing::ValuesIn(writeCases), caseName<WriteCase>);

struct ExtensionCase {
    const char* name;
    std::string_view carName;
    // A table with other names loaded before saving.
    bool renamedSince;
    std::string characters;
};

// clang-format off
const ExtensionCase extensionCases[] = {
    {"the first two characters", "Car 02", false, "Ca"},
    {"zero bytes do not count", std::string_view("\0M\0x5", 5), false, "Mx"},
    {"path separators become underscores", "/\\ab", false, "__"},
    {"control characters become underscores", "\x01\x7F", false, "__"},
    {"unassigned Windows-1252 codes become underscores", "\x81\x9D", false, "__"},
    {"Windows-1252 letters become UTF-8", "\xE9\x80", false, "\xC3\xA9\xE2\x82\xAC"},
    {"a one-letter name", "Z", false, "Z"},
    {"the list text read at start", "Car 02", true, "Ca"},
};
// clang-format on

class SaveCarExtensionTest : public testing::TestWithParam<ExtensionCase> {};

// The extension takes the first two characters of the car's list text as read at start. Zero bytes
// are skipped, separators, control and unassigned codes become '_', and high letters become UTF-8.
// After loadAll renames car 2 to "Vari 02", the extension is still "Ca".
TEST_P(SaveCarExtensionTest, FollowsTheCarsListText) {
    const ExtensionCase& c = GetParam();
    CarTable table = knownTable();
    testsupport::setName(record(table, 2), c.carName);
    Game game(executableHolding(table));
    CarSession& session = game.start();
    session.pickCar(2);
    if (c.renamedSince) {
        game.write("other.acf", tableBytes(variantTable(1)));
        game.choose({"other.acf"});
        session.loadAll();
    }
    game.choose({"mine"});
    session.saveCar();

    ASSERT_FALSE(game.questions.choices.empty());
    EXPECT_EQ(game.choices().back(), saveCarFile(c.characters));
    // Joined as UTF-8 so the expected path holds the same characters as the one the session wrote.
    const fs::path saved = pathOfUtf8(utf8Text(game.folder / "mine") + ".c" + c.characters);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(testsupport::readFile(saved), testsupport::bytesOf(recordBytes(session.table(), 2)));
    EXPECT_TRUE(game.questions.asked.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, SaveCarExtensionTest, testing::ValuesIn(extensionCases), caseName<ExtensionCase>);

TEST(AboutTest, ShowsTheAboutBox) {
    Game game;
    CarSession& session = game.start();
    session.about();
    ASSERT_EQ(game.questions.asked.size(), 1u);
    const Message& about = game.questions.asked[0];
    EXPECT_EQ(describe(about, game.folder),
              "about | Information | " + std::string(session::AboutText) + " | ok | ok | ok");
    // Seven lines, broken by carriage returns alone.
    EXPECT_EQ(std::ranges::count(about.text, '\r'), 6);
    EXPECT_EQ(about.text.find('\n'), std::string::npos);
    EXPECT_TRUE(about.text.starts_with("Vantorra Car Editor - version 1.2 (English) for patch 5.30\r"));
}

// ---------------------------------------------------------------------------
// Failing operations

struct FailCase {
    const char* name;
    std::function<void(Game&)> prepare;
    std::vector<const char*> chosen;
    std::function<void(CarSession&)> run;
    // The expected error text, with its closing full stop.
    std::string error;
};

// clang-format off
const FailCase failCases[] = {
    {"set defaults without vnt_cars.all", noFiles, {}, [](CarSession& s) { s.setDefaults(); }, "File not found."},
    {"set defaults from a short vnt_cars.all",
     [](Game& g) { g.write("vnt_cars.all", tableBytes(variantTable(1)).first(CarTableSize - 1)); }, {},
     [](CarSession& s) { s.setDefaults(); }, "Read beyond end of file."},
    {"load car from a missing file", noFiles, {"none.c00"}, [](CarSession& s) { s.loadCar(); }, "File not found."},
    {"load car from a short car file",
     [](Game& g) { g.write("short.c00", recordBytes(variantTable(1), 0).first(CarRecordSize - 1)); }, {"short.c00"},
     [](CarSession& s) { s.loadCar(); }, "Read beyond end of file."},
    {"load all from a missing file", noFiles, {"none.acf"}, [](CarSession& s) { s.loadAll(); }, "File not found."},
    {"load all from a short file",
     [](Game& g) { g.write("short.acf", tableBytes(variantTable(1)).first(CarTableSize - 1)); }, {"short.acf"},
     [](CarSession& s) { s.loadAll(); }, "Read beyond end of file."},
    {"save car into a missing folder", noFiles, {"nowhere/mine"}, [](CarSession& s) { s.saveCar(); },
     "Invalid filename."},
    {"save all into a missing folder", noFiles, {"nowhere/all"}, [](CarSession& s) { s.saveAll(); },
     "Invalid filename."},
    {"export car without vnt.exe", [](Game& g) { fs::remove(g.exe()); }, {}, [](CarSession& s) { s.exportCar(); },
     "File not found."},
    {"export all without vnt.exe", [](Game& g) { fs::remove(g.exe()); }, {}, [](CarSession& s) { s.exportAll(); },
     "File not found."},
    {"export all into a vnt.exe too short",
     [](Game& g) { testsupport::writeFile(g.exe(), executableHolding(knownTable(), CarTableEnd - 1)); }, {},
     [](CarSession& s) { s.exportAll(); }, "vnt.exe is too short to hold the car table."},
};
// clang-format on

class FailTest : public testing::TestWithParam<FailCase> {};

// Car 3 is edited first. Every failure must show exactly its error box and leave files, table,
// shown fields, changed cars, undo caption and exports as the edit left them.
TEST_P(FailTest, ShowsOneErrorAndChangesNothing) {
    const FailCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    editHorsePower(session, 3, 350);
    // Runs after the edit, so removing vnt.exe or writing a short one disturbs neither start nor
    // the edit.
    c.prepare(game);
    game.choose(c.chosen);
    const Files before = game.files();
    const std::vector<std::string> shown = shownFields(session);

    c.run(session);
    EXPECT_EQ(game.asked(), std::vector<std::string>{errorBox(c.error)});
    // The error box of an export is shown once the export is over.
    EXPECT_EQ(game.questions.exportsEnabled, std::vector<bool>{true});
    EXPECT_EQ(differences(before, game.files()), std::vector<std::string>());
    EXPECT_TRUE(sameTables(session.table(), withHorsePowers(knownTable(), {{3, 350}})));
    EXPECT_EQ(shownFields(session), shown);
    EXPECT_EQ(changedCars(session), std::vector<int>{3});
    EXPECT_EQ(session.undoCaption(), "Undo horse power");
    EXPECT_TRUE(session.exportsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Operations, FailTest, testing::ValuesIn(failCases), caseName<FailCase>);

// ---------------------------------------------------------------------------
// Every operation first settles the field being edited

struct SettleCase {
    const char* name;
    std::vector<const char*> chosen;
    std::function<void(CarSession&)> run;
    std::string shown;
    // The acceleration where the operation put it: the table's, or a file's
    // byte in the game folder.
    const char* file;
    std::size_t offset;
    unsigned value;
};

// Car 0's first-gear acceleration byte in vnt.exe, whose table starts at CarTableOffset.
constexpr std::size_t AccelInExe = CarTableOffset + fieldOffset(Accel);

// clang-format off
const SettleCase settleCases[] = {
    {"export car", {}, [](CarSession& s) { s.exportCar(); }, "255", "vnt.exe", AccelInExe, 255},
    {"export all", {}, [](CarSession& s) { s.exportAll(); }, "255", "vnt.exe", AccelInExe, 255},
    {"save car", {"mine"}, [](CarSession& s) { s.saveCar(); }, "255", "mine.cCa", fieldOffset(Accel), 255},
    {"save all", {"all"}, [](CarSession& s) { s.saveAll(); }, "255", "all.acf", fieldOffset(Accel), 255},
    {"about", {}, [](CarSession& s) { s.about(); }, "255", nullptr, 0, 255},
    {"pick a car", {}, [](CarSession& s) { s.pickCar(1); }, "11", nullptr, 0, 255},
    {"pick a choice", {}, [](CarSession& s) { s.pickChoice(CarField::drive, 1); }, "255", nullptr, 0, 255},
    {"a failing set defaults", {}, [](CarSession& s) { s.setDefaults(); }, "255", nullptr, 0, 255},
    {"undo takes back the whole edit", {}, [](CarSession& s) { s.undo(); }, "10", nullptr, 0, 10},
};
// clang-format on

class SettleTest : public testing::TestWithParam<SettleCase> {};

// Typing 300 leaves 44 stored; each operation settles the field to 255 before it acts, so a
// written file holds 255. Picking car 1 settles car 0 and then shows car 1's 11. Undo takes back
// the typing and the settling as one step, giving back 10.
TEST_P(SettleTest, OperationsSettleTheFieldFirst) {
    const SettleCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    game.choose(c.chosen);
    session.typeField(Accel, "300");

    c.run(session);
    EXPECT_EQ(session.fieldText(Accel), c.shown);
    EXPECT_EQ(stored(session, 0, Accel), c.value);
    // Only operations that write a file name one, and that file's byte at offset must hold the
    // settled value.
    if (c.file) {
        EXPECT_EQ(testsupport::readFile(game.folder / c.file).at(c.offset), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, SettleTest, testing::ValuesIn(settleCases), caseName<SettleCase>);

// ---------------------------------------------------------------------------
// Exports when another program wrote vnt.exe

struct OtherProgramCase {
    const char* name;
    // The car edited (hp 350, and left selected), and what the other program writes.
    int edited;
    std::vector<std::pair<int, int>> others;
    // What a third program writes while the first question is open.
    std::vector<std::pair<int, int>> third;
    std::vector<Answer> answers;
    std::function<void(CarSession&)> run;
    std::vector<std::string> asked;
    // The table vnt.exe holds afterwards, from the session's and the one the
    // other programs left; none where nothing was written.
    std::function<CarTable(const CarTable& session, const CarTable& others)> written;
    std::vector<int> changed;
};

// The session's table as written, for cases where answering replace writes the whole table.
CarTable sessions(const CarTable& session, const CarTable&) { return session; }

// clang-format off
const OtherProgramCase otherProgramCases[] = {
    {"export all, replace", 3, {{20, 777}, {21, 888}}, {}, {Answer::replace}, [](CarSession& s) { s.exportAll(); },
     {replaceBox("2 cars differ", "20 (Car 20), 21 (Car 21)", "them")}, sessions, {}},
    {"export all, cancel", 3, {{20, 777}, {21, 888}}, {}, {Answer::cancel}, [](CarSession& s) { s.exportAll(); },
     {replaceBox("2 cars differ", "20 (Car 20), 21 (Car 21)", "them")}, nullptr, {3}},
    {"five cars named, the rest counted", 3, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {33, 1}}, {},
     {Answer::replace}, [](CarSession& s) { s.exportAll(); },
     {replaceBox("7 cars differ", "00 (Car 00), 01 (Car 01), 02 (Car 02), 03 (Car 03), 04 (Car 04) and 2 more",
                 "them")},
     sessions, {}},
    {"export car, the car written, replace", 20, {{20, 777}}, {}, {Answer::replace},
     [](CarSession& s) { s.exportCar(); }, {replaceBox("1 car differs", "20 (Car 20)", "it")}, sessions, {}},
    {"export car, the car written, cancel", 20, {{20, 777}}, {}, {Answer::cancel},
     [](CarSession& s) { s.exportCar(); }, {replaceBox("1 car differs", "20 (Car 20)", "it")}, nullptr, {20}},
    // Exporting one car knows only its record anew: the next export of all
    // still asks about the other program's car.
    {"export car, another car written, then export all", 20, {{21, 888}}, {}, {Answer::cancel},
     [](CarSession& s) {
         s.exportCar();
         s.exportAll();
     },
     {replaceBox("1 car differs", "21 (Car 21)", "it")},
     [](const CarTable& session, const CarTable& others) {
         // Car 20 was exported on its own, and the cancelled export all keeps the other program's
         // car 21.
         CarTable table = others;
         record(table, 20) = record(session, 20);
         return table;
     },
     {}},
    {"a third writer while asked, replace twice", 3, {{20, 777}, {21, 888}}, {{22, 999}},
     {Answer::replace, Answer::replace}, [](CarSession& s) { s.exportAll(); },
     {replaceBox("2 cars differ", "20 (Car 20), 21 (Car 21)", "them"),
      replaceBox("3 cars differ", "20 (Car 20), 21 (Car 21), 22 (Car 22)", "them")},
     sessions, {}},
    {"a third writer while asked, replace then cancel", 3, {{20, 777}, {21, 888}}, {{22, 999}},
     {Answer::replace, Answer::cancel}, [](CarSession& s) { s.exportAll(); },
     {replaceBox("2 cars differ", "20 (Car 20), 21 (Car 21)", "them"),
      replaceBox("3 cars differ", "20 (Car 20), 21 (Car 21), 22 (Car 22)", "them")},
     nullptr, {3}},
    // vnt.exe then holds what the editor last read there: nothing of another
    // program's is left to lose.
    {"a third writer puts the car back while asked", 3, {{20, 777}}, {{20, 120}}, {Answer::replace},
     [](CarSession& s) { s.exportAll(); }, {replaceBox("1 car differs", "20 (Car 20)", "it")}, sessions, {}},
};
// clang-format on

class OtherProgramTest : public testing::TestWithParam<OtherProgramCase> {};

// The session edits one car, then another program changes vnt.exe's table. Each export must ask
// before replacing cars that differ from what the editor last read or wrote there, and the answer
// decides what vnt.exe and vnt.bak hold.
TEST_P(OtherProgramTest, AsksBeforeReplacingItsCars) {
    const OtherProgramCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    editHorsePower(session, c.edited, 350);
    game.otherProgramWrites(c.others);
    // asked is still empty only while the first question is open, so a third writer acts once, at
    // that moment. In the last case it sets car 20 back to 120, its knownTable() value.
    game.questions.whileAsked = [&](const Message& message) {
        if (!c.third.empty() && message.kind == Message::Kind::question && game.questions.asked.empty())
            game.otherProgramWrites(c.third);
    };
    game.questions.answers.assign(c.answers.begin(), c.answers.end());
    std::vector<bool> shownEnabled;
    // Records the exports' state at each change.
    session.whenExportsEnabledChange([&] { shownEnabled.push_back(session.exportsEnabled()); });

    c.run(session);
    EXPECT_EQ(game.asked(), c.asked);
    EXPECT_TRUE(game.questions.unexpected.empty());
    // Disabled while each question was open, shown disabled and enabled again for each export.
    EXPECT_EQ(game.questions.exportsEnabled, std::vector<bool>(c.asked.size(), false));
    // The expected sequence is false, true, false, true and so on: one disable and one enable for
    // each export.
    std::vector<bool> alternating;
    for (std::size_t k = 0; k < shownEnabled.size(); ++k) alternating.push_back(k % 2 == 1);
    EXPECT_FALSE(shownEnabled.empty());
    EXPECT_EQ(shownEnabled, alternating);
    EXPECT_TRUE(session.exportsEnabled());

    // vnt.exe's table as the other programs left it.
    const CarTable others = withHorsePowers(withHorsePowers(knownTable(), c.others), c.third);
    const Bytes othersExe = executableHolding(others);
    // Where written is given, vnt.exe holds it and vnt.bak holds the others' file; otherwise
    // vnt.exe stays theirs and no backup exists.
    if (c.written) {
        EXPECT_TRUE(
            sameBytes(testsupport::readFile(game.exe()), executableHolding(c.written(session.table(), others))));
        ASSERT_TRUE(fs::exists(game.folder / "vnt.bak"));
        EXPECT_TRUE(sameBytes(testsupport::readFile(game.folder / "vnt.bak"), othersExe));
    } else {
        EXPECT_TRUE(sameBytes(testsupport::readFile(game.exe()), othersExe));
        EXPECT_FALSE(fs::exists(game.folder / "vnt.bak"));
    }
    // The table is the player's whatever the answer.
    EXPECT_TRUE(sameTables(session.table(), withHorsePowers(knownTable(), {{c.edited, 350}})));
    EXPECT_EQ(changedCars(session), c.changed);
}

INSTANTIATE_TEST_SUITE_P(Exports, OtherProgramTest, testing::ValuesIn(otherProgramCases), caseName<OtherProgramCase>);

struct TakeCase {
    const char* name;
    int edited;
    std::vector<std::pair<int, int>> others;
    std::function<void(CarSession&)> run;
    std::string question;
    std::string undoCaption;
    std::vector<int> changedTaken;
    std::vector<int> changedUndone;
    // The car picked once the step is undone from car 8.
    int pickedUndone;
};

// clang-format off
const TakeCase takeCases[] = {
    {"cars of export all", 3, {{20, 777}, {21, 888}}, [](CarSession& s) { s.exportAll(); },
     replaceBox("2 cars differ", "20 (Car 20), 21 (Car 21)", "them"), "Undo take vnt.exe's cars", {3}, {3, 20, 21},
     8},
    {"the car of export car", 20, {{20, 777}}, [](CarSession& s) { s.exportCar(); },
     replaceBox("1 car differs", "20 (Car 20)", "it"), "Undo take vnt.exe's car", {}, {20}, 20},
};
// clang-format on

class TakeTest : public testing::TestWithParam<TakeCase> {};

// Answering takeTheirs copies vnt.exe's differing cars into the table as one undo step and leaves
// vnt.exe untouched, with no backup.
TEST_P(TakeTest, TakesVntExesCarsAsOneStep) {
    const TakeCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    editHorsePower(session, c.edited, 350);
    game.otherProgramWrites(c.others);
    const Bytes othersExe = testsupport::readFile(game.exe());
    const CarTable edited = withHorsePowers(knownTable(), {{c.edited, 350}});
    game.questions.answers = {Answer::takeTheirs};

    c.run(session);
    EXPECT_EQ(game.asked(), std::vector<std::string>{c.question});
    EXPECT_TRUE(sameBytes(testsupport::readFile(game.exe()), othersExe));
    EXPECT_FALSE(fs::exists(game.folder / "vnt.bak"));
    const CarTable taken = withHorsePowers(edited, c.others);
    EXPECT_TRUE(sameTables(session.table(), taken));
    // For export all, car 3 is not taken and still shows 350; for export car, car 20 shows the 777
    // taken.
    EXPECT_EQ(session.fieldText(CarField::horsePower), horsePowerText(taken, c.edited));
    EXPECT_EQ(session.undoCaption(), c.undoCaption);
    // After export all, car 3 still differs from vnt.exe; a taken car matches it.
    EXPECT_EQ(changedCars(session), c.changedTaken);

    // Undone from car 8, the whole-table take keeps car 8 picked, while the one-car take goes back
    // to car 20.
    session.pickCar(8);
    session.undo();
    EXPECT_TRUE(sameTables(session.table(), edited));
    EXPECT_EQ(changedCars(session), c.changedUndone);
    EXPECT_EQ(session.pickedEntry(), c.pickedUndone);
    EXPECT_EQ(session.fieldText(CarField::horsePower), horsePowerText(edited, c.pickedUndone));

    // vnt.exe is known to hold the cars taken: the next export asks nothing.
    session.redo();
    // The one question counted is the take question, so this export must ask nothing.
    session.exportAll();
    EXPECT_EQ(game.questions.asked.size(), 1u);
    EXPECT_TRUE(sameTables(tableInExecutable(game.exe()), taken));
}

INSTANTIATE_TEST_SUITE_P(Exports, TakeTest, testing::ValuesIn(takeCases), caseName<TakeCase>);

// ---------------------------------------------------------------------------
// Closing

struct CloseCase {
    const char* name;
    std::function<void(Game&)> before;
    std::vector<Answer> answers;
    std::vector<std::string> asked;
    bool mayClose;
    // Whether closing exported the table into vnt.exe.
    bool exported;
};

// The close question for a single changed car.
const std::string OneCar = closeBox("1 car has");

void editCarThree(Game& g) { editHorsePower(*g.session, 3, 350); }

const CloseCase closeCases[] = {
    {"nothing changed", noFiles, {}, {}, true, false},
    {"changed and undone",
     [](Game& g) {
         editCarThree(g);
         g.session->undo();
     },
     {},
     {},
     true,
     false},
    {"saved all since",
     [](Game& g) {
         editCarThree(g);
         g.choose({"all"});
         g.session->saveAll();
     },
     {},
     {},
     true,
     false},
    {"changed after saving all",
     [](Game& g) {
         editCarThree(g);
         g.choose({"all"});
         g.session->saveAll();
         editHorsePower(*g.session, 4, 450);
     },
     {Answer::closeWithoutExporting},
     {closeBox("2 cars have")},
     true,
     false},
    {"exported all since",
     [](Game& g) {
         editCarThree(g);
         g.session->exportAll();
     },
     {},
     {},
     true,
     false},
    {"an edit not yet left",
     [](Game& g) { g.session->typeField(CarField::horsePower, "350"); },
     {Answer::cancel},
     {OneCar},
     false,
     false},
    {"close without exporting", editCarThree, {Answer::closeWithoutExporting}, {OneCar}, true, false},
    {"cancel", editCarThree, {Answer::cancel}, {OneCar}, false, false},
    {"export all",
     [](Game& g) {
         g.write("vnt_cars.all", tableBytes(variantTable(1)));
         g.session->setDefaults();
     },
     {Answer::exportAll},
     {closeBox("34 cars have")},
     true,
     true},
    {"export all fails",
     [](Game& g) {
         editCarThree(g);
         fs::remove(g.exe());
     },
     {Answer::exportAll},
     {OneCar, errorBox("File not found.")},
     false,
     false},
    {"export all cancelled at the replace question",
     [](Game& g) {
         editCarThree(g);
         g.otherProgramWrites({{20, 777}});
     },
     {Answer::exportAll, Answer::cancel},
     {OneCar, replaceBox("1 car differs", "20 (Car 20)", "it")},
     false,
     false},
    {"export all replacing",
     [](Game& g) {
         editCarThree(g);
         g.otherProgramWrites({{20, 777}});
     },
     {Answer::exportAll, Answer::replace},
     {OneCar, replaceBox("1 car differs", "20 (Car 20)", "it")},
     true,
     true},
};

class CloseTest : public testing::TestWithParam<CloseCase> {};

// mayClose asks only when changes are not in vnt.exe. After saving all nothing is asked until
// another edit, and then both edited cars are counted; an edit not yet left counts too. Exporting
// from the question must succeed and not be cancelled for the window to close.
TEST_P(CloseTest, AsksOnlyWhenChangesWouldBeLost) {
    const CloseCase& c = GetParam();
    Game game;
    CarSession& session = game.start();
    c.before(game);
    // Questions asked by the preparing edits are left out of the comparison.
    const std::size_t askedBefore = game.questions.asked.size();
    const Files before = game.files();
    game.questions.answers.assign(c.answers.begin(), c.answers.end());

    EXPECT_EQ(session.mayClose(), c.mayClose);
    const std::vector<std::string> asked = game.asked();
    EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(askedBefore), asked.end()), c.asked);
    EXPECT_TRUE(game.questions.unexpected.empty());
    if (c.exported) {
        EXPECT_TRUE(sameTables(tableInExecutable(game.exe()), session.table()));
        EXPECT_EQ(changedCars(session), std::vector<int>());
    } else {
        EXPECT_EQ(differences(before, game.files()), std::vector<std::string>());
    }
}

INSTANTIATE_TEST_SUITE_P(Close, CloseTest, testing::ValuesIn(closeCases), caseName<CloseCase>);

// ---------------------------------------------------------------------------
// The game folder is the session's, whatever the current folder

TEST(GameFolderTest, OnlyTheSessionsFolderIsUsed) {
    // The current folder's vnt.exe and vnt_cars.all hold other tables. The session must read,
    // write and open dialogs in its own game folder and leave these files unchanged.
    Game game;
    game.write("vnt_cars.all", tableBytes(variantTable(1)));
    testsupport::TempFolder elsewhere;
    testsupport::writeFile(elsewhere.path() / "vnt.exe", executableHolding(variantTable(5)));
    testsupport::writeFile(elsewhere.path() / "vnt_cars.all", testsupport::bytesOf(variantTable(6)));
    const Files elsewhereBefore = filesIn(elsewhere.path());
    const testsupport::CurrentDirectory inside(elsewhere.path());

    CarSession& session = game.start();
    EXPECT_EQ(session.listTexts().front(), "Car 00");
    EXPECT_EQ(shownFields(session), knownShown(0));
    editHorsePower(session, 3, 350);
    session.exportAll();
    EXPECT_TRUE(sameTables(tableInExecutable(game.exe()), session.table()));
    EXPECT_TRUE(fs::exists(game.folder / "vnt.bak"));
    session.setDefaults();
    // variantTable(1) comes from the game folder's vnt_cars.all; the current folder's holds
    // variantTable(6).
    EXPECT_TRUE(sameTables(session.table(), variantTable(1)));
    game.choose({nullptr});
    session.loadAll();
    EXPECT_EQ(game.choices(), std::vector<std::string>{OpenAllCarsFile});

    EXPECT_TRUE(game.questions.asked.empty());
    EXPECT_EQ(differences(elsewhereBefore, filesIn(elsewhere.path())), std::vector<std::string>());
}

}  // namespace
