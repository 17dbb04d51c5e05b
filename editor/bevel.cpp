#include "editor/bevel.h"

#include <QPainter>

TBevel::TBevel(Shape shape, QWidget* parent) : QFrame(parent), shape_(shape) {}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect area = rect();
    // A lowered line is a dark line with a light one beside it.
    auto line = [&](QPoint from, QPoint to, QPoint shift) {
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(from, to);
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(from + shift, to + shift);
    };
    switch (shape_) {
    case Shape::box:
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(area.topLeft(), area.topRight());
        painter.drawLine(area.topLeft(), area.bottomLeft());
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        painter.drawLine(area.topRight(), area.bottomRight());
        break;
    case Shape::topLine:
        line(area.topLeft(), area.topRight(), {0, 1});
        break;
    case Shape::leftLine:
        line(area.topLeft(), area.bottomLeft(), {1, 0});
        break;
    }
}
