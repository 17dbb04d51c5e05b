/*
 * Keeps undo and redo stacks of whole-table steps, told apart byte for byte through tableBytes. A
 * new step clears the redo stack. An open edit lets repeated edits of one field of one car merge
 * into the last step. record, undo and redo each end the open edit.
 */
#include "session/table_history.h"

#include <algorithm>

using namespace cardata;

namespace session {

bool sameTable(const CarTable& a, const CarTable& b) { return std::ranges::equal(tableBytes(a), tableBytes(b)); }

void TableHistory::push(Step step) {
    undone_.clear();
    done_.push_back(std::move(step));
    // Past MaxSteps the oldest done step is dropped; the undone ones were just cleared.
    if (done_.size() > MaxSteps) done_.pop_front();
}

void TableHistory::record(const std::string& name, std::optional<int> car, const CarTable& before,
                          const CarTable& after) {
    endEdit();
    if (!sameTable(before, after)) push({name, car, before, after});
}

void TableHistory::recordEdit(const std::string& name, int car, CarField field, const CarTable& before,
                              const CarTable& after) {
    const std::pair<int, CarField> edit{car, field};
    if (openEdit_ != edit) {
        endEdit();
        if (sameTable(before, after)) return;
        push({name, car, before, after});
        openEdit_ = edit;
        return;
    }
    // The same field of the same car again: the open step keeps its first before and takes the new
    // after.
    done_.back().after = after;
    // Typed back to what it was: nothing left to undo. The next edit starts afresh.
    if (sameTable(done_.back().before, after)) {
        done_.pop_back();
        endEdit();
    }
}

const TableHistory::Step& TableHistory::undo() {
    endEdit();
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
    return undone_.back();
}

const TableHistory::Step& TableHistory::redo() {
    endEdit();
    done_.push_back(std::move(undone_.back()));
    undone_.pop_back();
    return done_.back();
}

}  // namespace session
