#include "editor/spin_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <algorithm>

#include "session/texts.h"

namespace {

// Undo and redo are the window's, which take back whole steps of the car
// table; the line edit's own would take back characters as if typed.
bool isUndoOrRedo(const QKeyEvent* key) {
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) return true;
    const QKeySequence pressed(key->keyCombination());
    return undoKeys().contains(pressed) || redoKeys().contains(pressed);
}

// The application's style without its step modifier: Qt steps a spin box by 10
// while that key (Ctrl) is held, and every step here is 1.
class SingleStepStyle : public QProxyStyle {
public:
    SingleStepStyle() : QProxyStyle(QApplication::style()->name()) { setParent(qApp); }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_SpinBox_StepModifier) return Qt::NoModifier;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

TSpinEdit::TSpinEdit(session::NumberRange range, std::int32_t value, QWidget* parent)
    : QAbstractSpinBox(parent), range_(range) {
    static auto* const singleStepStyle = new SingleStepStyle;
    setStyle(singleStepStyle);
    lineEdit()->setText(QString::number(value));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        QAccessibleValueChangeEvent valueChanged(this, this->value());
        QAccessible::updateAccessibility(&valueChanged);
        if (!showing_) emit changed(this);
    });
}

std::int32_t TSpinEdit::value() const { return session::numberValue(lineEdit()->text().toStdString(), range_); }

void TSpinEdit::showText(const QString& text) {
    if (lineEdit()->text() == text) return;
    showing_ = true;
    lineEdit()->setText(text);
    showing_ = false;
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
    return session::typeable(input.toStdString(), QLocale().decimalPoint().toStdString()) ? QValidator::Acceptable
                                                                                          : QValidator::Invalid;
}

void TSpinEdit::fixup(QString&) const {}

void TSpinEdit::stepBy(int steps) { emit stepped(steps); }

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

void TSpinEdit::setUndoActions(QAction* undo, QAction* redo) {
    undo_ = undo;
    redo_ = redo;
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    // Only the focus moving to another control leaves the field. A context
    // menu, or another window taking the activation, hands the focus back
    // with the typed text untouched.
    const bool leaves = event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
    QAbstractSpinBox::focusOutEvent(event);
    if (leaves) emit left(this);
}

bool TSpinEdit::event(QEvent* event) {
    // Not claimed here, the keys reach the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && isUndoOrRedo(static_cast<QKeyEvent*>(event))) return false;
    return QAbstractSpinBox::event(event);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    // Only the arrows step; page keys do nothing here, nor do undo and redo
    // when the window has nothing to undo or redo.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown || isUndoOrRedo(event)) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

// The line edit's menu with the window's undo and redo in place of its own,
// then the steps up and down, as QAbstractSpinBox builds it.
void TSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
    QPointer<QMenu> menu = lineEdit()->createStandardContextMenu();
    // The line edit's entries are known by their captions, in the language
    // Qt shows them in, followed by their keys.
    const std::pair<QString, QAction*> replaced[] = {{QLineEdit::tr("&Undo"), undo_}, {QLineEdit::tr("&Redo"), redo_}};
    for (QAction* own : menu->actions()) {
        for (const auto& [caption, action] : replaced) {
            if (own->text().section('\t', 0, 0) != caption) continue;
            if (action) menu->insertAction(own, action);
            menu->removeAction(own);
        }
    }
    menu->addSeparator();
    QAction* up = menu->addAction(QString::fromUtf8(session::captions::stepUp.data()));
    QAction* down = menu->addAction(QString::fromUtf8(session::captions::stepDown.data()));
    const QPointer<TSpinEdit> that = this;
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(rect().center());
    const QAction* chosen = menu->exec(at);
    delete menu.data();
    if (that && chosen == up) stepBy(1);
    if (that && chosen == down) stepBy(-1);
    event->accept();
}
