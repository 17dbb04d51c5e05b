// A lowered dividing line: a box, or a single line along its top or left edge.
#pragma once

#include <QFrame>

class TBevel : public QFrame {
    Q_OBJECT

public:
    enum class Shape { box, topLine, leftLine };

    TBevel(Shape shape, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
};

// Screen readers pass over the dividing lines and labels without text, which
// are decoration: the program's group boxes list their other controls only.
// Called before the first group box is made.
void hideDecorationFromScreenReaders();
