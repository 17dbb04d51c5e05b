// Everything the editor's window knows beyond its controls: the car table,
// what vnt.exe holds as far as the editor knows, the table last saved, the
// undo history, which cars are changed, and when and how to ask the player
// before closing or replacing another program's cars. No toolkit: a window
// shows what it says and passes on the player's answers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cardata/car_table.h"
#include "session/table_history.h"

namespace session {

class CarSession {
public:
    // An export given the records vnt.exe is expected to hold: nothing when
    // it wrote, else what vnt.exe holds instead (see cardata's exports).
    using Export = std::function<std::optional<cardata::CarTable>(const cardata::CarTable& expected)>;
    // Shows a question and tells whether the player agreed.
    using Ask = std::function<bool(const std::string& question)>;

    // The table as read at start-up, also when the read failed part way;
    // `listed` is how many cars the car list shows, from the first.
    void loaded(const cardata::CarTable& table, int listed);

    const cardata::CarTable& table() const { return table_; }

    // A field's value as the control holds it. The edits of a spin edit are
    // one step until endEdit(); every pick of a choice is a step.
    void editField(int car, cardata::CarField field, std::int32_t value);
    void pickField(int car, cardata::CarField field, std::int32_t value);
    void endEdit() { history_.endEdit(); }

    // Runs `change` on the table as one step, named as the undo entry shows it.
    void change(const std::string& name, std::optional<int> car, const std::function<void(cardata::CarTable&)>& change);

    // Take back or do again the next step; the step, or nothing when there is none.
    const TableHistory::Step* undo();
    const TableHistory::Step* redo();
    const TableHistory::Step* nextUndo() const { return history_.nextUndo(); }
    const TableHistory::Step* nextRedo() const { return history_.nextRedo(); }

    // A car is changed while its record differs from what vnt.exe holds as
    // the editor last read or wrote it.
    bool changed(int car) const;

    // "save all" wrote the table to an all-cars file.
    void savedAll() { saved_ = table_; }

    // The question before closing, or nothing when no change would be lost.
    std::optional<std::string> closeQuestion() const;

    // "export all" and "export car": true when vnt.exe was written. Where
    // another program wrote other records there, `mayReplace` is asked first.
    bool exportAll(const Export& exportExpecting, const Ask& mayReplace);
    bool exportCar(int car, const Export& exportExpecting, const Ask& mayReplace);

private:
    // Runs an export, asking again when yet another program wrote vnt.exe
    // while the question was open; false when the player cancelled.
    bool exportChecked(std::optional<int> car, const Export& exportExpecting, const Ask& mayReplace);
    std::string replaceQuestion(const cardata::CarTable& held, std::optional<int> car) const;
    // "05 (Peugeot 106)": the car's number and its entry in the car list.
    std::string carName(int car) const;

    cardata::CarTable table_{};
    // What vnt.exe holds as far as the editor knows: what it last read or wrote there.
    cardata::CarTable known_{};
    std::optional<cardata::CarTable> saved_;
    // The car list's entries, in UTF-8.
    std::vector<std::string> listTexts_;
    TableHistory history_;
};

}  // namespace session
