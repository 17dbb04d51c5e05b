// How the window's plain controls are made, shared with the start-up
// benchmark's yardstick so that it builds exactly the same controls.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>

namespace controls {

// The window's drop-down lists: screen readers read each by the name its
// label gives it ("drive"), and the item chosen as its value.
class DropDownList : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
};
void nameDropDownListsForScreenReaders();

template <typename Widget, typename... Arguments>
Widget* place(QWidget* parent, QRect geometry, Arguments&&... arguments) {
    auto* widget = new Widget(std::forward<Arguments>(arguments)..., parent);
    widget->setGeometry(geometry);
    return widget;
}

// Labels are as wide as their text, never narrower than the room they are given.
QLabel* label(QWidget* parent, QRect geometry, const QString& caption);
// Starts with no entry chosen.
DropDownList* dropDownList(QWidget* parent, QRect geometry, const QStringList& items);
// A bold, read-only text on the window's colour.
QPlainTextEdit* memo(QWidget* parent, QRect geometry, const QString& text);

}  // namespace controls
