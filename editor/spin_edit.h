// A numeric edit with up and down arrows that keeps whatever integer the user
// types, reports every change of its text, and enforces its range only when
// the focus leaves it.
#pragma once

#include <QAbstractSpinBox>
#include <QKeySequence>
#include <QList>
#include <cstdint>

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
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minimum READ minimum CONSTANT)
    Q_PROPERTY(int maximum READ maximum CONSTANT)

public:
    TSpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t value, QWidget* parent);

    // The text read as a signed 32-bit decimal integer, not clamped; a text
    // that is no such integer counts as the minimum.
    std::int32_t value() const;
    // Clamps into the range and replaces the text only when it differs.
    void setValue(std::int64_t value);
    std::int32_t minimum() const { return minValue_; }
    std::int32_t maximum() const { return maxValue_; }
    // Clamps a text outside the range, as leaving the edit does.
    void settle();
    // The window's undo and redo, which stand in the edit's own context menu
    // for the line edit's undo and redo of characters.
    void setUndoActions(QAction* undo, QAction* redo);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

signals:
    // Every change of the text, from the user or from setValue().
    void changed(QObject* sender);
    // The focus went to another control, after the text was clamped.
    void left(QObject* sender);

protected:
    bool event(QEvent* event) override;
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::int32_t minValue_;
    std::int32_t maxValue_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
};
