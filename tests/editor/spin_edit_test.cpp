// The gear editor's numeric edit on its own: what it reports of typing,
// leaving, the arrows, the wheel and the keys, in a small window of its own
// with one other control to take the focus. What the field then shows is the
// session's to say; the window tests show that.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <map>

#include "editor/spin_edit.h"
#include "spin_edit_clicks.h"

namespace {

// How long a wait for the window system may last on a busy machine.
constexpr int Patience = 60000;

// A shown and active window with the spin edit, focused, and a line edit after it.
struct SpinEditWindow {
    SpinEditWindow(std::int32_t minimum, std::int32_t maximum, std::int32_t value)
        : spinEdit(new TSpinEdit({minimum, maximum}, value, &window)), other(new QLineEdit(&window)) {
        spinEdit->setGeometry(8, 8, 65, 22);
        other->setGeometry(8, 40, 65, 22);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window, Patience);
        spinEdit->setFocus(Qt::TabFocusReason);
    }

    QString shown() const { return spinEdit->findChild<QLineEdit*>()->text(); }

    QWidget window;
    TSpinEdit* spinEdit;
    QLineEdit* other;
    bool active = false;
};

}  // namespace

class SpinEditTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle("Fusion"); }

    // The text stays as typed, out of range too, and every change is
    // reported; value() reads it as a number, the minimum when it is none.
    void typingKeepsTheTextAndReportsEachChange_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("changes");
        QTest::newRow("within the range") << 0 << 255 << "42"
                                          << "42" << 42 << 2;
        QTest::newRow("above the maximum") << 0 << 255 << "300"
                                           << "300" << 300 << 3;
        QTest::newRow("below the minimum") << 3 << 7 << "-1"
                                           << "-1" << -1 << 2;
        QTest::newRow("plus sign") << 0 << 255 << "+9"
                                   << "+9" << 9 << 2;
        QTest::newRow("letters and blanks refused") << 0 << 255 << "4a 2"
                                                    << "42" << 42 << 2;
        QTest::newRow("emptied") << 3 << 7 << "\b"
                                 << "" << 3 << 1;
        QTest::newRow("a sign alone") << 3 << 7 << "-"
                                      << "-" << 3 << 1;
        QTest::newRow("decimal separator") << 3 << 7 << "5" + QLocale().decimalPoint() + "5"
                                           << "5" + QLocale().decimalPoint() + "5" << 3 << 3;
        QTest::newRow("beyond 32 bits") << 0 << 65535 << "99999999999"
                                        << "99999999999" << 0 << 11;
    }
    void typingKeepsTheTextAndReportsEachChange() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(int, changes);
        SpinEditWindow edit(minimum, maximum, 5);
        QVERIFY(edit.active);
        QSignalSpy changed(edit.spinEdit, &TSpinEdit::changed);
        edit.spinEdit->selectAll();
        QTest::keyClicks(edit.spinEdit, keys);

        QCOMPARE(edit.shown(), text);
        QCOMPARE(edit.spinEdit->value(), value);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(changed.last().at(0).value<QObject*>(), edit.spinEdit);
        // What a screen reader reads: the number, its range.
        QAccessibleValueInterface* read = QAccessible::queryAccessibleInterface(edit.spinEdit)->valueInterface();
        QVERIFY(read);
        QCOMPARE(read->currentValue(), QVariant(value));
        QCOMPARE(read->minimumValue(), QVariant(minimum));
        QCOMPARE(read->maximumValue(), QVariant(maximum));
    }

    // Only the focus moving to another control leaves the field; a popup or
    // another window taking the focus does not. The edit itself keeps its
    // text either way.
    void leavingIsReported_data() {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("Tab") << Qt::TabFocusReason << true;
        QTest::newRow("click") << Qt::MouseFocusReason << true;
        QTest::newRow("context menu") << Qt::PopupFocusReason << false;
        QTest::newRow("another window") << Qt::ActiveWindowFocusReason << false;
    }
    void leavingIsReported() {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, leaves);
        SpinEditWindow edit(0, 255, 5);
        QVERIFY(edit.active);
        edit.spinEdit->selectAll();
        QTest::keyClicks(edit.spinEdit, "300");
        QSignalSpy changed(edit.spinEdit, &TSpinEdit::changed);
        QSignalSpy left(edit.spinEdit, &TSpinEdit::left);

        if (leaves) {
            edit.other->setFocus(reason);
            QCOMPARE(QApplication::focusWidget(), edit.other);
        } else {
            // What a popup or another window's activation sends; the window
            // tests open the real ones.
            QFocusEvent focusOut(QEvent::FocusOut, reason);
            QApplication::sendEvent(edit.spinEdit, &focusOut);
        }

        QCOMPARE(edit.shown(), QString("300"));
        QCOMPARE(left.count(), leaves ? 1 : 0);
        QCOMPARE(changed.count(), 0);
    }

    // A text the program shows is no change of the player's.
    void shownTextIsNotReportedAsTyped() {
        SpinEditWindow edit(0, 255, 5);
        QVERIFY(edit.active);
        QSignalSpy changed(edit.spinEdit, &TSpinEdit::changed);
        edit.spinEdit->showText("255");
        QCOMPARE(edit.shown(), QString("255"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(QAccessible::queryAccessibleInterface(edit.spinEdit)->valueInterface()->currentValue(), QVariant(255));
    }

    // Every way of stepping asks for one step of 1 up or down, also with Ctrl
    // held (Qt's spin boxes step by 10 then); the page keys ask for none. The
    // edit changes no text itself.
    void stepsByArrowsWheelAndKeys_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QList<int>>("steps");
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        QTest::newRow("Up key") << "Up" << none << QList<int>{1};
        QTest::newRow("Down key") << "Down" << none << QList<int>{-1};
        QTest::newRow("Up key, Ctrl") << "Up" << ctrl << QList<int>{1};
        QTest::newRow("Down key, Ctrl") << "Down" << ctrl << QList<int>{-1};
        QTest::newRow("wheel up") << "wheel up" << none << QList<int>{1};
        QTest::newRow("wheel down, Ctrl") << "wheel down" << ctrl << QList<int>{-1};
        QTest::newRow("up arrow") << "up arrow" << none << QList<int>{1};
        QTest::newRow("down arrow, Ctrl") << "down arrow" << ctrl << QList<int>{-1};
        QTest::newRow("Page Up") << "PageUp" << none << QList<int>{};
        QTest::newRow("Page Down") << "PageDown" << none << QList<int>{};
    }
    void stepsByArrowsWheelAndKeys() {
        QFETCH(QString, how);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QList<int>, steps);
        SpinEditWindow edit(0, 255, 10);
        QVERIFY(edit.active);
        QSignalSpy changed(edit.spinEdit, &TSpinEdit::changed);
        QSignalSpy stepped(edit.spinEdit, &TSpinEdit::stepped);

        const std::map<QString, Qt::Key> keys = {
            {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}, {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}};
        if (keys.contains(how)) {
            QTest::keyClick(edit.spinEdit, keys.at(how), modifiers);
        } else if (how.startsWith("wheel")) {
            const QPointF centre = edit.spinEdit->rect().center();
            QWheelEvent wheel(centre, edit.spinEdit->mapToGlobal(centre), {}, {0, how == "wheel up" ? 120 : -120},
                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(edit.spinEdit, &wheel);
        } else {
            QVERIFY(clickArrow(edit.spinEdit, how == "up arrow" ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown,
                               modifiers));
        }

        QList<int> asked;
        for (const QList<QVariant>& step : stepped) asked << step.at(0).toInt();
        QCOMPARE(asked, steps);
        QCOMPARE(edit.shown(), QString("10"));
        QCOMPARE(changed.count(), 0);
    }

    // Undo and redo are the window's: the spin edit lets its shortcuts fire
    // and never takes back typed characters itself.
    void undoAndRedoKeysReachTheWindow_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("undo");
        QTest::newRow("Ctrl+Z") << Qt::Key_Z << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+Z") << Qt::Key_Z << (Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Y") << Qt::Key_Y << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    }
    void undoAndRedoKeysReachTheWindow() {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, undo);
        SpinEditWindow edit(0, 255, 5);
        QVERIFY(edit.active);
        QAction undoAction("Undo");
        undoAction.setShortcuts(undoKeys());
        QAction redoAction("Redo");
        redoAction.setShortcuts(redoKeys());
        edit.window.addActions({&undoAction, &redoAction});
        QSignalSpy undone(&undoAction, &QAction::triggered);
        QSignalSpy redone(&redoAction, &QAction::triggered);
        QTest::keyClicks(edit.spinEdit, "77");
        QCOMPARE(edit.shown(), QString("577"));

        QTest::keyClick(edit.spinEdit, key, modifiers);
        QCOMPARE(undone.count(), undo ? 1 : 0);
        QCOMPARE(redone.count(), undo ? 0 : 1);
        QCOMPARE(edit.shown(), QString("577"));

        // With nothing to undo or redo the window's actions are off; the
        // keys still leave the text alone.
        undoAction.setEnabled(false);
        redoAction.setEnabled(false);
        QTest::keyClick(edit.spinEdit, key, modifiers);
        QCOMPARE(edit.shown(), QString("577"));
    }

    // The edit's own context menu offers the window's undo and redo, not the
    // line edit's, and still steps up and down.
    void contextMenuOffersTheWindowsUndoAndRedo() {
        SpinEditWindow edit(0, 255, 5);
        QVERIFY(edit.active);
        QAction undoAction("Undo horse power");
        undoAction.setShortcuts(undoKeys());
        QAction redoAction("Redo");
        redoAction.setShortcuts(redoKeys());
        edit.spinEdit->setUndoActions(&undoAction, &redoAction);
        QTest::keyClicks(edit.spinEdit, "7");
        QStringList offered;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), Patience);
            auto* menu = static_cast<QMenu*>(QApplication::activePopupWidget());
            QAction* up = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                offered << (action == &undoAction   ? "window's undo"
                            : action == &redoAction ? "window's redo"
                                                    : action->text());
                if (action->text() == "&Step up") up = action;
            }
            QVERIFY(up);
            menu->setActiveAction(up);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QSignalSpy stepped(edit.spinEdit, &TSpinEdit::stepped);
        const QPoint middle = edit.spinEdit->rect().center();
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, middle, edit.spinEdit->mapToGlobal(middle));
        QApplication::sendEvent(edit.spinEdit, &menuKey);

        QCOMPARE(offered.value(0), QString("window's undo"));
        QCOMPARE(offered.value(1), QString("window's redo"));
        QVERIFY2(offered.filter(QRegularExpression("^&?(Undo|Redo)")).isEmpty(), qPrintable(offered.join(", ")));
        QCOMPARE(offered.mid(offered.size() - 2), QStringList({"&Step up", "Step &down"}));
        QCOMPARE(stepped.count(), 1);
        QCOMPARE(stepped.first().at(0).toInt(), 1);
    }
};

QTEST_MAIN(SpinEditTest)
#include "spin_edit_test.moc"
