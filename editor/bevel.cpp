/*
 * Draws the TBevel dividing lines and gives screen readers a view of each QGroupBox that leaves
 * them out. The accessible group builds its child list afresh on every call from the box's direct
 * child widgets. Windows, bevels and labels without text are dropped, so dividers added after the
 * interface is made are still hidden.
 */
#include "editor/bevel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>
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
        // The box looks sunken: its top and left edges are drawn dark and its bottom and right
        // edges light, each one pixel wide on the widget's border.
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(area.topLeft(), area.topRight());
        painter.drawLine(area.topLeft(), area.bottomLeft());
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        painter.drawLine(area.topRight(), area.bottomRight());
        break;
    case Shape::topLine:
        // The light line is one pixel below the dark one, so a bevel only one pixel high shows
        // just the dark line.
        line(area.topLeft(), area.topRight(), {0, 1});
        break;
    case Shape::leftLine:
        line(area.topLeft(), area.bottomLeft(), {1, 0});
        break;
    }
}

namespace {

bool isDecoration(const QWidget* control) {
    const auto* label = qobject_cast<const QLabel*>(control);
    // A label is decoration only while its text is empty; the test runs on each call, so a label
    // that gains text is listed again.
    return qobject_cast<const TBevel*>(control) || (label && label->text().isEmpty());
}

class GroupWithoutDecoration : public QAccessibleWidget {
public:
    explicit GroupWithoutDecoration(QGroupBox* box) : QAccessibleWidget(box, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override {
        // The title is read out as the name, over any name set on the widget.
        if (kind == QAccessible::Name) return static_cast<const QGroupBox*>(widget())->title();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return static_cast<int>(controls().size()); }
    QAccessibleInterface* child(int index) const override {
        // value() yields a null pointer for an index out of range.
        return QAccessible::queryAccessibleInterface(controls().value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? static_cast<int>(controls().indexOf(child->object())) : -1;
    }

private:
    QList<QObject*> controls() const {
        QList<QObject*> controls;
        for (QWidget* control : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!control->isWindow() && !isDecoration(control)) controls << control;
        return controls;
    }
};

// Every group box of the program: a group box's interface is made as soon as
// it has a title, before any dividing line is put into it.
QAccessibleInterface* groupWithoutDecoration(const QString& className, QObject* object) {
    auto* box = qobject_cast<QGroupBox*>(object);
    // Returning null for every other class leaves the interface to Qt or to other factories.
    return className == QLatin1String("QGroupBox") && box ? new GroupWithoutDecoration(box) : nullptr;
}

}  // namespace

void hideDecorationFromScreenReaders() { QAccessible::installFactory(groupWithoutDecoration); }
