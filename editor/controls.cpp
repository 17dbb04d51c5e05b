/*
 * Gives the window's drop-down lists an accessible interface of their own and makes labels, lists
 * and read-only memos at a given place. Once nameDropDownListsForScreenReaders installs the
 * factory, each DropDownList is described by NamedDropDownList. That interface reads the live
 * combo box on every call and keeps no state.
 */
#include "editor/controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QPalette>
#include <QTextDocument>
#include <algorithm>

namespace controls {

namespace {

// Qt names a drop-down list after its chosen item on Linux, so that "FWD"
// is read where "drive" is meant; here the name is the list's own and the
// chosen item its value. The list of items stays its child.
class NamedDropDownList : public QAccessibleWidget {
public:
    explicit NamedDropDownList(DropDownList* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // With no entry chosen (index -1), currentText gives an empty value.
        if (kind == QAccessible::Value) return list()->currentText();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Expanded follows whether the popup view is visible, so it tracks opening and closing
        // without state of its own.
        state.expanded = list()->view()->isVisible();
        return state;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == list()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Pressing the list opens its popup rather than taking the base handling.
        if (action == showMenuAction() || action == pressAction())
            list()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* namedDropDownList(const QString& className, QObject* object) {
    auto* list = qobject_cast<DropDownList*>(object);
    // The name compared carries the namespace, as the meta-object records it.
    return className == QLatin1String("controls::DropDownList") && list ? new NamedDropDownList(list) : nullptr;
}

}  // namespace

void nameDropDownListsForScreenReaders() { QAccessible::installFactory(namedDropDownList); }

QLabel* label(QWidget* parent, QRect geometry, const QString& caption) {
    auto* widget = place<QLabel>(parent, geometry, caption);
    // Only the width grows: a 40-pixel room with a 55-pixel hint gives a 55-pixel label, and the
    // height stays as given.
    widget->resize(std::max(geometry.width(), widget->sizeHint().width()), geometry.height());
    return widget;
}

DropDownList* dropDownList(QWidget* parent, QRect geometry, const QStringList& items) {
    auto* box = place<DropDownList>(parent, geometry);
    box->addItems(items);
    // Adding items to an empty list chooses the first; -1 clears that choice.
    box->setCurrentIndex(-1);
    return box;
}

QPlainTextEdit* memo(QWidget* parent, QRect geometry, const QString& text) {
    auto* box = place<QPlainTextEdit>(parent, geometry, text);
    box->setReadOnly(true);
    // Though read-only, the memo takes focus, and Tab moves on instead of being typed.
    box->setFocusPolicy(Qt::StrongFocus);
    box->setTabChangesFocus(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->document()->setDocumentMargin(2);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    QPalette colours = box->palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Window));
    box->setPalette(colours);
    return box;
}

}  // namespace controls
