// Undo and redo of the car table: each step keeps the whole table as it was
// before and after it, so that undoing restores every byte, also those no
// field shows.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "cardata/car_table.h"

namespace session {

bool sameTable(const cardata::CarTable& a, const cardata::CarTable& b);

class TableHistory {
public:
    // The steps kept, undone ones included; the oldest goes first. A step
    // holds two tables, so the history never takes more than about 1.2 MB.
    static constexpr std::size_t MaxSteps = 100;

    struct Step {
        // What the window's undo and redo entries name, such as "horse power".
        std::string name;
        // The car whose record the step changed, or none for the whole table.
        std::optional<int> car;
        cardata::CarTable before;
        cardata::CarTable after;
    };

    // A change of the table as one step. A change that left every byte as it
    // was is none. A new step drops the steps undone before it.
    void record(const std::string& name, std::optional<int> car, const cardata::CarTable& before,
                const cardata::CarTable& after);
    // An edit of one field of one car: the edits of that field of that car
    // are one step until endEdit().
    void recordEdit(const std::string& name, int car, cardata::CarField field, const cardata::CarTable& before,
                    const cardata::CarTable& after);
    void endEdit() { openEdit_.reset(); }

    const Step* nextUndo() const { return done_.empty() ? nullptr : &done_.back(); }
    const Step* nextRedo() const { return undone_.empty() ? nullptr : &undone_.back(); }
    // Move the next step to the other side and return it; only when there is one.
    const Step& undo();
    const Step& redo();

private:
    void push(Step step);

    std::deque<Step> done_;
    std::deque<Step> undone_;
    std::optional<std::pair<int, cardata::CarField>> openEdit_;
};

}  // namespace session
