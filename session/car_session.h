// Everything the editor's window decides: the car table and what it was read
// from, the car list, which car is selected, what each field shows and which
// one is being edited, the undo history, which cars are changed, and every
// operation of the window from start to close, with the questions it asks on
// the way. No toolkit: a window passes on what the player does, then shows
// what the session holds.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cardata/car_fields.h"
#include "cardata/car_table.h"
#include "session/questions.h"
#include "session/table_history.h"

namespace session {

class CarSession {
public:
    // Every file name without a folder of its own (vnt.exe, vnt.bak,
    // vnt_cars.all) is in `gameFolder`, and the file dialogs open there.
    CarSession(std::filesystem::path gameFolder, Questions& questions);

    // What the window shows.

    const cardata::CarTable& table() const { return table_; }
    // The car list's entries in UTF-8, built once at start.
    const std::vector<std::string>& listTexts() const { return listTexts_; }
    // The entry shown as picked: none until the player picks one (or undo
    // goes back to a car's step).
    std::optional<int> pickedEntry() const { return picked_; }
    // The car that every operation on one car acts on: the picked entry's,
    // car 0 until then, and none while the list is empty.
    std::optional<int> selectedCar() const;
    // The text of a number field or of the mass.
    const std::string& fieldText(cardata::CarField field) const;
    // The item a choice shows, or none for a value without a name.
    std::optional<int> choice(cardata::CarField field) const;
    // A car is changed while its record differs from what vnt.exe holds as
    // the editor last read or wrote it.
    bool changed(int car) const;
    // "Undo horse power", "Redo load all"; just "Undo" when there is none.
    std::string undoCaption() const;
    std::string redoCaption() const;
    bool canUndo() const { return history_.nextUndo() != nullptr; }
    bool canRedo() const { return history_.nextRedo() != nullptr; }
    // Both export buttons are disabled while an export runs.
    bool exportsEnabled() const { return !exporting_; }
    // Called when an export starts and when it ends, in the midst of the
    // operation, so that the window shows its buttons disabled meanwhile.
    void whenExportsEnabledChange(std::function<void()> show) { showExportsEnabled_ = std::move(show); }

    // What the player does. Each operation first settles the field being
    // edited, as leaving it would; a failure ends it in the error box.

    // Reads vnt.exe and builds the car list; car 1 is shown only when the
    // whole table was read.
    void start();
    // Puts a car's values into the fields, clamped into each field's range,
    // without writing anything.
    void showCar(int car);
    void pickCar(int entry);
    // A number field's text as the player left it after typing, pasting or deleting.
    void typeField(cardata::CarField field, const std::string& text);
    // The arrows and the Up and Down keys.
    void stepField(cardata::CarField field, int steps);
    // The focus moved from the field being edited to another control.
    void leaveField();
    void pickChoice(cardata::CarField field, int item);
    // "apply" with the items chosen in the panel (none where nothing is chosen).
    void apply(std::optional<int> operation, std::optional<int> otherCar);
    void setDefaults();
    void exportCar();
    void exportAll();
    void loadCar();
    void loadAll();
    void saveCar();
    void saveAll();
    void about();
    void undo();
    void redo();
    // Asks before changes that are nowhere but in the window are lost; true
    // when the window may close.
    bool mayClose();

private:
    template <typename Work>
    void run(Work&& work);
    void settle();
    void showSelectedCar();
    std::string& text(cardata::CarField field);
    void storeEdit(cardata::CarField field);
    void change(const std::string& name, std::optional<int> car, const std::function<void(cardata::CarTable&)>& change);
    void restore(const TableHistory::Step& step);
    // Runs an export, asking again when yet another program wrote vnt.exe
    // while the question was open; true when vnt.exe was written.
    bool exportChecked(std::optional<int> car);
    bool exportAllCars();
    std::optional<std::string> closeQuestion() const;
    std::string replaceQuestion(const std::vector<int>& differing) const;
    // "05 (Peugeot 106)": the car's number and its entry in the car list.
    std::string carName(int car) const;
    std::optional<std::filesystem::path> chooseFile(FileChoice::Mode mode, FileFilter filter);
    // True when nothing is at `fileName` or the player agrees to replace it.
    bool mayWrite(const std::filesystem::path& fileName);
    void showError(const std::string& message);
    std::string carFileExtension(int car) const;

    std::filesystem::path gameFolder_;
    Questions& questions_;
    cardata::CarTable table_{};
    // What vnt.exe holds as far as the editor knows: what it last read or wrote there.
    cardata::CarTable known_{};
    std::optional<cardata::CarTable> saved_;
    TableHistory history_;
    // The list's entries as the game names the cars, and in UTF-8.
    std::vector<std::string> names_;
    std::vector<std::string> listTexts_;
    std::optional<int> picked_;
    // What each field of cardata::carFields shows, in its order.
    std::array<std::string, cardata::carFields.size()> texts_;
    std::optional<int> driveChoice_;
    std::optional<cardata::CarField> editing_;
    bool exporting_ = false;
    std::function<void()> showExportsEnabled_;
};

}  // namespace session
