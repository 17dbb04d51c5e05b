// A lowered dividing line: a box, or a single line along its top or left edge.
#pragma once

#include <QFrame>

class TBevel : public QFrame {
public:
    enum class Shape { box, topLine, leftLine };

    TBevel(Shape shape, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
};
