// A numeric edit with up and down arrows: it keeps whatever the player types
// and reports it, asks for a step when an arrow is pressed, and tells when the
// focus leaves it. What it then shows is the session's to say (showText).
#pragma once

#include <QAbstractSpinBox>
#include <QKeySequence>
#include <QList>
#include <cstdint>

#include "session/number_field.h"

class QAction;

// The window's keys for undo and redo, the same on every platform; a spin
// edit leaves them to the window.
inline QList<QKeySequence> undoKeys() { return {QKeySequence(Qt::CTRL | Qt::Key_Z)}; }
inline QList<QKeySequence> redoKeys() {
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    // What screen readers read as the edit's value and range.
    Q_PROPERTY(int value READ value)
    Q_PROPERTY(int minimum READ minimum CONSTANT)
    Q_PROPERTY(int maximum READ maximum CONSTANT)

public:
    TSpinEdit(session::NumberRange range, std::int32_t value, QWidget* parent);

    // The text read as the number it stands for, as screen readers read it.
    std::int32_t value() const;
    // A text of the program's: no change of the player's.
    void showText(const QString& text);
    std::int32_t minimum() const { return range_.minimum; }
    std::int32_t maximum() const { return range_.maximum; }
    // The window's undo and redo, which stand in the edit's own context menu
    // for the line edit's undo and redo of characters.
    void setUndoActions(QAction* undo, QAction* redo);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

signals:
    // Every change of the text by the player: typing, deleting, pasting.
    void changed(QObject* sender);
    // An arrow, an arrow key or the wheel: steps up (1) or down (-1).
    void stepped(int steps);
    // The focus went to another control.
    void left(QObject* sender);

protected:
    bool event(QEvent* event) override;
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    session::NumberRange range_;
    bool showing_ = false;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
};
