// A numeric edit with up and down arrows that keeps whatever integer the user
// types, reports every change of its text, and enforces its range only when
// the focus leaves it.
#pragma once

#include <QAbstractSpinBox>
#include <cstdint>

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT

public:
    TSpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t value, QWidget* parent);

    // The text read as a signed 32-bit decimal integer, not clamped; a text
    // that is no such integer counts as the minimum.
    std::int32_t value() const;
    // Clamps into the range and replaces the text only when it differs.
    void setValue(std::int64_t value);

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

private:
    std::int32_t minValue_;
    std::int32_t maxValue_;
};
