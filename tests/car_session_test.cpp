#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "session/car_session.h"
#include "tests/plain_test_support.h"

using namespace cardata;
using session::CarSession;
using session::sameTable;

namespace {

// The session of a window that read knownTable() from a vnt.exe that is
// here only a table: the exports write into it as cardata's exports do, and
// another program may change it in between.
struct World {
    CarSession session;
    CarTable game = testsupport::knownTable();
    // The player's answer to every question, and the questions asked.
    bool replace = true;
    std::vector<std::string> asked;

    World(int listed = CarCount) { session.loaded(game, listed); }

    CarSession::Ask ask() {
        return [this](const std::string& question) {
            asked.push_back(question);
            return replace;
        };
    }
    bool exportAll() {
        return session.exportAll(
            [this](const CarTable& expected) -> std::optional<CarTable> {
                if (!sameTable(game, expected)) return game;
                game = session.table();
                return std::nullopt;
            },
            ask());
    }
    bool exportCar(int car) {
        return session.exportCar(
            car,
            [this, car](const CarTable& expected) -> std::optional<CarTable> {
                if (!std::ranges::equal(recordBytes(game, car), recordBytes(expected, car))) return game;
                std::ranges::copy(recordBytes(session.table(), car), recordBytes(game, car).begin());
                return std::nullopt;
            },
            ask());
    }
    // Another program sets each car's horse power.
    void otherProgram(const std::vector<std::pair<int, int>>& horsePowers) {
        for (auto [car, horsePower] : horsePowers) writeField(record(game, car), CarField::horsePower, horsePower);
    }
    std::vector<int> changedCars() const {
        std::vector<int> cars;
        for (int car = 0; car < CarCount; ++car)
            if (session.changed(car)) cars.push_back(car);
        return cars;
    }
    std::string nextUndo() const {
        const auto* step = session.nextUndo();
        return step ? step->name : "";
    }
};

std::vector<int> allCars() {
    std::vector<int> cars(CarCount);
    std::iota(cars.begin(), cars.end(), 0);
    return cars;
}

const char* const OneCarToClose =
    "1 car has changes that are not in vnt.exe.\nDo you want to export all cars before closing?";

std::string replaceQuestion(const std::string& cars, const std::string& names, const char* pronoun) {
    return "vnt.exe was changed by another program: " + cars +
           " from what the editor last read or wrote there: " + names + ".\nDo you want to replace " + pronoun + "?";
}

struct Case {
    const char* name;
    int listed;
    std::function<void(World&)> run;
    // What the window shows afterwards: the bold cars, the next undo step,
    // the close question, and the questions that were asked on the way.
    std::vector<int> changed;
    std::string undo;
    std::optional<std::string> closeQuestion;
    std::vector<std::string> asked;
    // What vnt.exe holds then: true for the session's table, false for the
    // table read at start-up with the other program's changes.
    bool gameIsTheSessions;
};

void editHorsePower(World& world, int car, int value) { world.session.editField(car, CarField::horsePower, value); }

const Case cases[] = {
    {"nothing done", CarCount, [](World&) {}, {}, "", std::nullopt, {}, true},
    {"field edit", CarCount, [](World& w) { editHorsePower(w, 3, 350); }, {3}, "horse power", OneCarToClose, {}, false},
    {"keystrokes of one field are one step",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 3);
         editHorsePower(w, 3, 35);
         editHorsePower(w, 3, 350);
         w.session.undo();
     },
     {},
     "",
     std::nullopt,
     {},
     true},
    {"typed back to what vnt.exe holds",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         editHorsePower(w, 3, 103);
     },
     {},
     "",
     std::nullopt,
     {},
     true},
    {"an ended edit is a step of its own",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         w.session.endEdit();
         editHorsePower(w, 3, 360);
         w.session.undo();
     },
     {3},
     "horse power",
     OneCarToClose,
     {},
     false},
    {"every pick of a choice is a step",
     CarCount,
     [](World& w) {
         w.session.pickField(4, CarField::drive, 1);
         w.session.pickField(4, CarField::drive, 2);
         w.session.undo();
     },
     {4},
     "drive",
     OneCarToClose,
     {},
     false},
    {"copy",
     CarCount,
     [](World& w) { w.session.change("copy from 05", 3, [](CarTable& t) { copySpec(t, 5, 3); }); },
     {3},
     "copy from 05",
     OneCarToClose,
     {},
     false},
    {"set defaults",
     CarCount,
     [](World& w) {
         w.session.change("set defaults", std::nullopt,
                          [](CarTable& t) { t = testsupport::tableOf(testsupport::complement(tableBytes(t))); });
     },
     allCars(),
     "set defaults",
     "34 cars have changes that are not in vnt.exe.\nDo you want to export all cars before closing?",
     {},
     false},
    {"undone and redone",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         w.session.undo();
         w.session.redo();
     },
     {3},
     "horse power",
     OneCarToClose,
     {},
     false},
    {"export all",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         EXPECT_TRUE(w.exportAll());
     },
     {},
     "horse power",
     std::nullopt,
     {},
     true},
    {"undone after the export",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         w.exportAll();
         w.session.undo();
     },
     {3},
     "",
     OneCarToClose,
     {},
     false},
    {"saved all",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         w.session.savedAll();
     },
     {3},
     "horse power",
     std::nullopt,
     {},
     false},
    {"changed after saving",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         w.session.savedAll();
         w.session.pickField(3, CarField::drive, 2);
     },
     {3},
     "drive",
     OneCarToClose,
     {},
     false},
    {"export all over another program's cars, cancel",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         w.otherProgram({{20, 777}, {21, 888}});
         w.replace = false;
         EXPECT_FALSE(w.exportAll());
     },
     {3},
     "horse power",
     OneCarToClose,
     {replaceQuestion("2 cars differ", "20 (Car 20), 21 (Car 21)", "them")},
     false},
    {"export all over another program's cars, replace",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         w.otherProgram({{20, 777}, {21, 888}});
         EXPECT_TRUE(w.exportAll());
     },
     {},
     "horse power",
     std::nullopt,
     {replaceQuestion("2 cars differ", "20 (Car 20), 21 (Car 21)", "them")},
     true},
    {"a few cars named, the rest counted",
     CarCount,
     [](World& w) {
         w.otherProgram({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {33, 1}});
         w.exportAll();
     },
     {},
     "",
     std::nullopt,
     {replaceQuestion("7 cars differ", "00 (Car 00), 01 (Car 01), 02 (Car 02), 03 (Car 03), 04 (Car 04) and 2 more",
                      "them")},
     true},
    {"cars the list does not show are named by number",
     21,
     [](World& w) {
         w.otherProgram({{20, 777}, {21, 888}});
         w.exportAll();
     },
     {},
     "",
     std::nullopt,
     {replaceQuestion("2 cars differ", "20 (Car 20), 21", "them")},
     true},
    {"export car, another program changed the car, replace",
     CarCount,
     [](World& w) {
         editHorsePower(w, 20, 350);
         w.otherProgram({{20, 777}});
         EXPECT_TRUE(w.exportCar(20));
     },
     {},
     "horse power",
     std::nullopt,
     {replaceQuestion("1 car differs", "20 (Car 20)", "it")},
     true},
    // "Replace" for one car takes only that car's record as known: the other
    // program's change of car 21 is not the window's, so it is not bold and
    // the next "export all" asks before replacing it.
    {"export car, replace, then export all",
     CarCount,
     [](World& w) {
         editHorsePower(w, 20, 350);
         w.otherProgram({{20, 777}, {21, 888}});
         EXPECT_TRUE(w.exportCar(20));
         EXPECT_EQ(w.changedCars(), std::vector<int>());
         w.replace = false;
         EXPECT_FALSE(w.exportAll());
     },
     {},
     "horse power",
     std::nullopt,
     {replaceQuestion("1 car differs", "20 (Car 20)", "it"), replaceQuestion("1 car differs", "21 (Car 21)", "it")},
     false},
    {"export car leaves other cars changed",
     CarCount,
     [](World& w) {
         editHorsePower(w, 3, 350);
         editHorsePower(w, 7, 444);
         EXPECT_TRUE(w.exportCar(3));
     },
     {7},
     "horse power",
     OneCarToClose,
     {},
     false},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CarSessionTest : public testing::TestWithParam<Case> {};

TEST_P(CarSessionTest, MarksQuestionsAndWhatIsWritten) {
    const Case& c = GetParam();
    World world(c.listed);
    const CarTable start = world.game;
    c.run(world);
    EXPECT_EQ(world.changedCars(), c.changed);
    EXPECT_EQ(world.nextUndo(), c.undo);
    EXPECT_EQ(world.session.closeQuestion(), c.closeQuestion);
    EXPECT_EQ(world.asked, c.asked);
    if (c.gameIsTheSessions) {
        EXPECT_TRUE(sameTable(world.game, world.session.table()));
    } else {
        EXPECT_FALSE(sameTable(world.game, world.session.table()));
    }
    // Undoing every step restores the table read at start-up.
    while (world.session.undo()) {
    }
    EXPECT_TRUE(sameTable(world.session.table(), start));
}

INSTANTIATE_TEST_SUITE_P(Operations, CarSessionTest, testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
