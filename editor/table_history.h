// The window's undo and redo: each step keeps the whole car table as it was
// before and after it, so that undoing restores every byte, also those no
// field shows.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "cardata/car_table.h"

// The window's keys for undo and redo, the same on every platform.
inline QList<QKeySequence> undoKeys() { return {QKeySequence(Qt::CTRL | Qt::Key_Z)}; }
inline QList<QKeySequence> redoKeys() {
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

inline bool sameTable(const cardata::CarTable& a, const cardata::CarTable& b) {
    return std::ranges::equal(cardata::tableBytes(a), cardata::tableBytes(b));
}

class TableHistory {
public:
    // The steps kept, undone ones included; the oldest goes first. A step
    // holds two tables, so the history never takes more than about 1.2 MB.
    static constexpr std::size_t MaxSteps = 100;

    struct Step {
        QString name;
        // The car whose record the step changed, or none for the whole table.
        std::optional<int> car;
        cardata::CarTable before;
        cardata::CarTable after;
    };

    // A change of the table as one step. A change that left every byte as it
    // was is none. A new step drops the steps undone before it.
    void record(const QString& name, std::optional<int> car, const cardata::CarTable& before,
                const cardata::CarTable& after);
    // An edit of one field of one car: the edits of that field of that car
    // are one step until endEdit().
    void recordEdit(const QString& name, int car, cardata::CarField field, const cardata::CarTable& before,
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
