/*
 * Keeps the car table being edited (table_), the table as the editor last read or wrote it in
 * vnt.exe (known_) and the table last saved to an all-cars file (saved_), with each field's shown
 * text, the picked car and the undo history. Most actions first call settle(), so a field still
 * being typed in is stored and closed as its own step before anything else happens. Changes to the
 * table go through change(), which records them in history_. File and export work runs inside
 * run(), which turns a thrown std::exception into an error box. Questions and file choices go
 * through the Questions interface.
 */
#include "session/car_session.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_load.h"
#include "cardata/game_folder.h"
#include "cardata/path_text.h"
#include "cardata/windows1252.h"
#include "session/number_field.h"
#include "session/texts.h"

using namespace cardata;

namespace session {

namespace {

// Compares one car's record byte by byte; changed() and exportChecked() use it to find the cars
// that differ.
bool sameRecord(const CarTable& a, const CarTable& b, int car) {
    return std::ranges::equal(recordBytes(a, car), recordBytes(b, car));
}

// The field's position in carFields, which also indexes texts_.
std::size_t fieldIndex(CarField field) {
    return static_cast<std::size_t>(std::ranges::find(carFields, field, &CarFieldInfo::field) - carFields.begin());
}

// The control's range from the field's info, used to clamp every shown, stepped and settled
// number.
NumberRange range(CarField field) { return {fieldInfo(field).minimum, fieldInfo(field).maximum}; }

// How many cars a question names before it only counts the rest.
constexpr std::size_t NamedCars = 5;

// For example, countOfCars(3, " car has", " cars have") gives "3 cars have", and a count of 1
// takes the singular text.
std::string countOfCars(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

// Counts the cars whose reading began; the names are taken from the table
// once it is read.
class CarsBegun {
public:
    // start() lists exactly this many cars, so a read that failed part way lists only the cars it
    // began.
    int count = 0;
    void carBegins(int) { ++count; }
    void nameByte(int, int, std::uint8_t) {}
};

// A character that must not stand in a file name the game's data forms: a
// path separator would change where the file goes, a control character is
// no character at all.
bool unfitForFileName(char byte) {
    // Control characters are tested on the character the byte stands for in Windows-1252, while
    // slashes and backslashes are tested as raw bytes.
    const char32_t character = windows1252Character(static_cast<std::uint8_t>(byte));
    return byte == '/' || byte == '\\' || character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

// Shared by loadAll() and saveAll(); saveAll() appends ".acf" itself.
const FileFilter AllCarsFiles{"All cars file (*.acf)", ".acf"};

}  // namespace

// Number fields start with the shown text of 0, except the gear count, which starts at 6;
// shownText clamps either value into the field's range.
CarSession::CarSession(std::filesystem::path gameFolder, Questions& questions)
    : gameFolder_(std::move(gameFolder)), questions_(questions) {
    // What the fields show before any car: the controls' first values.
    for (const CarFieldInfo& info : carFields)
        if (info.kind == FieldKind::number)
            text(info.field) = shownText(info.field == CarField::gearsNumber ? 6 : 0, range(info.field));
}

// No car while the list is empty; before any pick, the first entry.
std::optional<int> CarSession::selectedCar() const {
    if (listTexts_.empty()) return std::nullopt;
    return picked_.value_or(0);
}

const std::string& CarSession::fieldText(CarField field) const { return texts_[fieldIndex(field)]; }
std::string& CarSession::text(CarField field) { return texts_[fieldIndex(field)]; }

// There is one choice field, so driveChoice_ is returned whatever field is asked for.
std::optional<int> CarSession::choice(CarField) const { return driveChoice_; }

// Compared with known_, so a car counts as changed until it is exported or its records are taken
// from vnt.exe.
bool CarSession::changed(int car) const { return !sameRecord(table_, known_, car); }

// The plain caption when nothing can be undone, otherwise the caption followed by a space and the
// step's name.
std::string CarSession::undoCaption() const {
    const TableHistory::Step* step = history_.nextUndo();
    return std::string(captions::undo) + (step ? " " + step->name : "");
}

std::string CarSession::redoCaption() const {
    const TableHistory::Step* step = history_.nextRedo();
    return std::string(captions::redo) + (step ? " " + step->name : "");
}

// Settles first, so an open field edit becomes its own step before the work. A std::exception is
// shown and not rethrown, and whatever the work changed before it threw stays.
template <typename Work>
void CarSession::run(Work&& work) {
    settle();
    try {
        work();
    } catch (const std::exception& failure) {
        showError(failure.what());
    }
}

// An error box with OK as its only button, its default and its escape answer.
void CarSession::showError(const std::string& message) {
    questions_.ask({Message::Kind::error,
                    std::string(ApplicationTitle),
                    errorBoxText(message),
                    {Answer::ok},
                    Answer::ok,
                    Answer::ok});
}

void CarSession::start() {
    // Reads into a zero-initialised local table, so whatever was read before a failure is kept.
    CarTable read{};
    CarsBegun begun;
    std::optional<std::string> failure;
    try {
        loadCarTable(read, begun, gameFolder_);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // What was read, also when the read failed part way.
    table_ = read;
    known_ = read;
    // names_ keeps each name's raw Windows-1252 bytes for file extensions; listTexts_ keeps them
    // as UTF-8 for the list.
    for (int car = 0; car < begun.count; ++car) {
        names_.push_back(listText(record(read, car)));
        listTexts_.push_back(utf8FromWindows1252(names_.back()));
    }
    // After a failure no car is shown, and the fields keep the constructor's texts.
    if (failure)
        showError(*failure);
    else
        showCar(0);
}

// Shows the stored values, clamped into each control's range, without writing
// anything: merely looking at a car must not change what a later export writes.
void CarSession::showCar(int car) {
    // Checked against CarCount, not the list's length.
    if (car < 0 || car >= CarCount) return;
    const CarRecord& shown = record(table_, car);
    for (const CarFieldInfo& info : carFields) {
        const unsigned value = readField(shown, info.field);
        // The choice field sets driveChoice_, number fields show clamped text, and any other field
        // shows its plain decimal value.
        if (info.kind == FieldKind::choice)
            // A value without a name shows no choice.
            driveChoice_ = value < info.names.size() ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
        else if (info.kind == FieldKind::number)
            text(info.field) = shownText(value, range(info.field));
        else
            text(info.field) = std::to_string(value);
    }
}

void CarSession::showSelectedCar() {
    if (const std::optional<int> car = selectedCar()) showCar(*car);
}

void CarSession::pickCar(int entry) {
    // Settles before changing picked_, so a pending edit is stored on the car it was typed for.
    settle();
    if (entry < 0 || entry >= static_cast<int>(listTexts_.size())) return;
    picked_ = entry;
    showCar(entry);
}

// The edits of one field of one car are one step until the field is left.
void CarSession::storeEdit(CarField field) {
    const std::optional<int> car = selectedCar();
    if (!car) return;
    const CarTable before = table_;
    // Writes the number the text stands for, within the field's range; recordEdit merges it with
    // earlier edits of the same field of the same car.
    writeField(record(table_, *car), field, numberValue(text(field), range(field)));
    history_.recordEdit(std::string(fieldName(field)), *car, field, before, table_);
}

void CarSession::typeField(CarField field, const std::string& typed) {
    // Typing into another field settles and closes the previous one; further typing in the same
    // field joins the open step.
    if (editing_ != field) settle();
    editing_ = field;
    text(field) = typed;
    storeEdit(field);
}

void CarSession::stepField(CarField field, int steps) {
    if (editing_ != field) settle();
    editing_ = field;
    const std::string stepped = steppedText(text(field), steps, range(field));
    // A step that leaves the text as it was, for example at a range limit, records nothing.
    if (stepped == text(field)) return;
    text(field) = stepped;
    storeEdit(field);
}

void CarSession::leaveField() { settle(); }

// The field being edited, as leaving it leaves it: it shows the number its
// text stands for, clamped into its range, and the car holds that number.
void CarSession::settle() {
    // A text that settledText turns into another, such as a number beyond the maximum, is
    // rewritten and stored within the step still open, before endEdit() closes it.
    if (editing_) {
        const CarField field = *editing_;
        const std::string settled = settledText(text(field), range(field));
        if (settled != text(field)) {
            text(field) = settled;
            storeEdit(field);
        }
        editing_.reset();
    }
    // Runs even with no field open, so any following edit begins a new step.
    history_.endEdit();
}

void CarSession::pickChoice(CarField field, int item) {
    settle();
    // The choice is shown even without a selected car; it is written only when there is one.
    driveChoice_ = item;
    if (const std::optional<int> car = selectedCar())
        change(std::string(fieldName(field)), *car,
               [&](CarTable& table) { writeField(record(table, *car), field, item); });
}

void CarSession::change(const std::string& name, std::optional<int> car, const std::function<void(CarTable&)>& change) {
    // history_.record drops a change that left every byte as it was, so a no-op action adds no
    // undo step.
    const CarTable before = table_;
    try {
        change(table_);
    } catch (...) {
        // A load that failed part way keeps what it read: undo takes that back too.
        history_.record(name, car, before, table_);
        throw;
    }
    history_.record(name, car, before, table_);
}

void CarSession::apply(std::optional<int> operation, std::optional<int> otherCar) {
    settle();
    const std::optional<int> car = selectedCar();
    if (!car || !operation || !otherCar) return;
    // "copy from 05", "exchange with 05"
    const std::string_view caption = captions::panelOperations.at(static_cast<std::size_t>(*operation));
    // The step's name is the caption without its last three characters, followed by the other
    // car's number text.
    const std::string name = std::string(caption.substr(0, caption.size() - 3)) + " " + carNumberText(*otherCar);
    change(name, car, [&](CarTable& table) {
        if (*operation == 0)
            copySpec(table, *otherCar, *car);
        else
            exchangeSpec(table, *car, *otherCar);
    });
    // The table may have changed under the shown car, so its fields are read again.
    showSelectedCar();
}

void CarSession::setDefaults() {
    run([this] {
        // A whole-table step with no car, so undo leaves the current pick.
        change("set defaults", std::nullopt, [this](CarTable& table) { loadDefaults(table, gameFolder_); });
        showSelectedCar();
    });
}

void CarSession::loadCar() {
    run([this] {
        const std::optional<int> car = selectedCar();
        if (!car) return;
        // *.c*: every name that holds ".c".
        const std::optional<std::filesystem::path> fileName =
            chooseFile(FileChoice::Mode::open, {"Car file (*.c*)", ".c", true});
        // Cancelling, or an empty path, leaves the table untouched.
        if (!fileName) return;
        // A load that throws still records what it changed, and run() then shows the error.
        change("load car", car, [&](CarTable& table) { loadCarFile(table, *car, *fileName); });
        showSelectedCar();
    });
}

void CarSession::loadAll() {
    run([this] {
        const std::optional<std::filesystem::path> fileName = chooseFile(FileChoice::Mode::open, AllCarsFiles);
        if (!fileName) return;
        change("load all", std::nullopt, [&](CarTable& table) { loadAllCarsFile(table, *fileName); });
        showSelectedCar();
    });
}

std::string CarSession::carFileExtension(int car) const {
    // The first two raw name bytes, with unfit ones replaced by '_' and the rest converted to
    // UTF-8: a name starting "A/" gives "A_". A shorter name gives fewer characters.
    std::string characters = names_[static_cast<std::size_t>(car)].substr(0, 2);
    std::ranges::replace_if(characters, unfitForFileName, '_');
    return utf8FromWindows1252(characters);
}

void CarSession::saveCar() {
    run([this] {
        const std::optional<int> car = selectedCar();
        if (!car) return;
        // For example ".cA_" for that name, used both as the filter pattern and as the appended
        // extension.
        const std::string extension = ".c" + carFileExtension(*car);
        const std::optional<std::filesystem::path> chosen =
            chooseFile(FileChoice::Mode::save, {"Car file (*" + extension + ")", extension});
        if (!chosen) return;
        // The extension is always added, also to a name that ends in it.
        const std::filesystem::path fileName = pathOfUtf8(utf8Text(*chosen) + extension);
        if (!mayWrite(fileName)) return;
        // Writing a car file changes neither known_ nor saved_.
        saveCarFile(table_, *car, fileName);
    });
}

void CarSession::saveAll() {
    run([this] {
        const std::optional<std::filesystem::path> chosen = chooseFile(FileChoice::Mode::save, AllCarsFiles);
        if (!chosen) return;
        // ".acf" is always appended, as saveCar() does with its extension.
        const std::filesystem::path fileName = pathOfUtf8(utf8Text(*chosen) + ".acf");
        if (!mayWrite(fileName)) return;
        saveAllCarsFile(table_, fileName);
        // closeQuestion() asks nothing while the table still matches this saved copy.
        saved_ = table_;
        showSelectedCar();
    });
}

std::optional<std::filesystem::path> CarSession::chooseFile(FileChoice::Mode mode, FileFilter filter) {
    // The dialog opens in the game folder and is named by mode; an empty path counts as a cancel.
    std::optional<std::filesystem::path> chosen = questions_.chooseFile(
        {mode, mode == FileChoice::Mode::open ? "OpenDialog1" : "SaveDialog1", std::move(filter), gameFolder_});
    if (chosen && chosen->empty()) return std::nullopt;
    return chosen;
}

bool CarSession::mayWrite(const std::filesystem::path& fileName) {
    std::error_code failure;
    // Anything of that name counts, a link that leads nowhere too.
    if (std::filesystem::symlink_status(fileName, failure).type() == std::filesystem::file_type::not_found) return true;
    // No is both the default and the escape answer, so only an explicit Yes replaces the file.
    const Answer answer = questions_.ask({Message::Kind::question,
                                          std::string(ApplicationTitle),
                                          utf8Text(fileName) + " already exists.\nDo you want to replace it?",
                                          {Answer::yes, Answer::no},
                                          Answer::no,
                                          Answer::no});
    return answer == Answer::yes;
}

void CarSession::about() {
    settle();
    questions_.ask({Message::Kind::about,
                    std::string(AboutCaption),
                    std::string(AboutText),
                    {Answer::ok},
                    Answer::ok,
                    Answer::ok});
}

void CarSession::undo() {
    // Settles first, so an open edit is closed as its own step and this undo takes it back.
    settle();
    if (!history_.nextUndo()) return;
    const TableHistory::Step& step = history_.undo();
    table_ = step.before;
    restore(step);
}

void CarSession::redo() {
    settle();
    if (!history_.nextRedo()) return;
    const TableHistory::Step& step = history_.redo();
    table_ = step.after;
    restore(step);
}

// Undo and redo go to the car whose record the step changed.
void CarSession::restore(const TableHistory::Step& step) {
    // The pick moves only to a car the list has; whole-table steps keep the current pick.
    if (step.car && *step.car < static_cast<int>(listTexts_.size())) picked_ = step.car;
    showSelectedCar();
}

void CarSession::exportAll() {
    run([this] { exportAllCars(); });
}

bool CarSession::exportAllCars() {
    // Returns true only when the export went through; only then is the whole table known anew.
    if (!exportChecked(std::nullopt)) return false;
    known_ = table_;
    return true;
}

void CarSession::exportCar() {
    run([this] {
        const std::optional<int> car = selectedCar();
        if (!car || !exportChecked(car)) return;
        // Only the record written is known anew: where another program changed
        // others, the next export still asks about them.
        std::ranges::copy(recordBytes(table_, *car), recordBytes(known_, *car).begin());
    });
}

namespace {

// Both export buttons are disabled for the life of an export, also one that fails.
class Exporting {
public:
    // Sets the flag and calls show on construction and clears it on destruction, also when an
    // exception leaves. It holds references, so the flag and the function must outlive it.
    Exporting(bool& flag, const std::function<void()>& show) : flag_(flag), show_(show) { set(true); }
    ~Exporting() { set(false); }
    Exporting(const Exporting&) = delete;
    Exporting& operator=(const Exporting&) = delete;

private:
    void set(bool exporting) {
        flag_ = exporting;
        if (show_) show_();
    }
    bool& flag_;
    const std::function<void()>& show_;
};

}  // namespace

bool CarSession::exportChecked(std::optional<int> car) {
    const Exporting exporting(exporting_, showExportsEnabled_);
    // vnt.exe is looked up in the game folder by findAsWindowsDoes before any export.
    const std::filesystem::path executable = findAsWindowsDoes(gameFolder_ / "vnt.exe");
    CarTable expected = known_;
    for (;;) {
        const std::optional<CarTable> held = car ? cardata::exportCar(table_, *car, expected, executable)
                                                 : cardata::exportAllCars(table_, expected, executable);
        // An empty result ends the export as written; otherwise held is what vnt.exe holds instead
        // of expected.
        if (!held) return true;
        std::vector<int> differing;
        // A one-car export checks only that car; a full export checks every car against known_.
        for (int other = 0; other < CarCount; ++other)
            if ((!car || other == *car) && !sameRecord(*held, known_, other)) differing.push_back(other);
        // Another program put back what the editor knows: nothing of its would be lost.
        if (differing.empty()) {
            expected = *held;
            continue;
        }
        const Answer answer = questions_.ask({Message::Kind::question,
                                              std::string(ApplicationTitle),
                                              replaceQuestion(differing),
                                              {Answer::replace, Answer::takeTheirs, Answer::cancel},
                                              Answer::cancel,
                                              Answer::cancel});
        if (answer == Answer::replace) {
            // The next attempt expects what vnt.exe now holds, so it overwrites the other
            // program's records.
            expected = *held;
            continue;
        }
        if (answer == Answer::takeTheirs) {
            // The other program's records come into the window as one step
            // that undo takes back; vnt.exe is known to hold them.
            const std::optional<int> stepCar = differing.size() == 1 ? std::optional(differing[0]) : std::nullopt;
            change(differing.size() == 1 ? "take vnt.exe's car" : "take vnt.exe's cars", stepCar, [&](CarTable& table) {
                for (int other : differing) {
                    std::ranges::copy(recordBytes(*held, other), recordBytes(table, other).begin());
                    // known_ takes them too, so they stop counting as changed; undo restores
                    // table_ only, not known_.
                    std::ranges::copy(recordBytes(*held, other), recordBytes(known_, other).begin());
                }
            });
            showSelectedCar();
        }
        // Taking theirs or cancelling both report that nothing was exported.
        return false;
    }
}

std::string CarSession::replaceQuestion(const std::vector<int>& differing) const {
    std::string names;
    // At most NamedCars names: with 7 differing cars, five are named, then " and 2 more" is added.
    for (std::size_t k = 0; k < std::min(differing.size(), NamedCars); ++k)
        names += (k == 0 ? "" : ", ") + carName(differing[k]);
    if (differing.size() > NamedCars) names += " and " + std::to_string(differing.size() - NamedCars) + " more";
    return "vnt.exe was changed by another program: " + countOfCars(differing.size(), " car differs", " cars differ") +
           " from what the editor last read or wrote there: " + names + ".\nDo you want to replace " +
           (differing.size() == 1 ? "it?" : "them?");
}

std::string CarSession::carName(int car) const {
    const auto index = static_cast<std::size_t>(car);
    // The car's number text, followed by its list text in parentheses when it has a non-empty one.
    if (index >= listTexts_.size() || listTexts_[index].empty()) return carNumberText(car);
    return carNumberText(car) + " (" + listTexts_[index] + ")";
}

std::optional<std::string> CarSession::closeQuestion() const {
    std::size_t count = 0;
    // Counts the records that differ from known_. Nothing is asked when none do, or when the table
    // equals the last saved all-cars file.
    for (int car = 0; car < CarCount; ++car) count += changed(car);
    if (count == 0 || (saved_ && sameTable(*saved_, table_))) return std::nullopt;
    return countOfCars(count, " car has", " cars have") +
           " changes that are not in vnt.exe.\nDo you want to export all cars before closing?";
}

bool CarSession::mayClose() {
    settle();
    const std::optional<std::string> question = closeQuestion();
    if (!question) return true;
    const Answer answer = questions_.ask({Message::Kind::question,
                                          std::string(ApplicationTitle),
                                          *question,
                                          {Answer::exportAll, Answer::closeWithoutExporting, Answer::cancel},
                                          Answer::cancel,
                                          Answer::cancel});
    // Cancel, which is also the escape answer, keeps the window open.
    if (answer == Answer::closeWithoutExporting) return true;
    if (answer != Answer::exportAll) return false;
    bool written = false;
    // run() settles again and turns an export failure into an error box; a failed, cancelled or
    // taken-over export keeps the window open.
    run([&] { written = exportAllCars(); });
    return written;
}

}  // namespace session
