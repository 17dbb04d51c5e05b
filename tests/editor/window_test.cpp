/*
 * Drives the real editor window through the fixture. Each test makes a temporary game folder as
 * the current directory, writes a game file from a known table, opens the window, then types,
 * clicks, tabs and scrolls the wheel as a user would. Assertions check both what the controls show
 * and what the window's in-memory car table holds, so each case pins down when an edit reaches the
 * table and when it does not. Modal boxes are answered by a ModalScript made before the action
 * that opens them. A second script with no steps shows that nothing more opened. The helpers at
 * the top read stored fields and shown texts, click list rows and move the focus by Tab.
 */
#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "editor/bevel.h"
#include "editor/spin_edit.h"
#include "spin_edit_clicks.h"
#include "window_fixture.h"

using namespace fixture;

namespace {

// Reads from the window's in-memory table, not from the file on disk, so it tells what the edits
// made so far have written into car `car`.
unsigned stored(const TForm1& window, int car, CarField field) {
    return readField(record(window.carTable(), car), field);
}

// Returns the text of the spin edit's inner QLineEdit, which can differ from its value while the
// user edits, for example "077", "300" above the maximum, or an empty field.
QString shown(TSpinEdit* spinEdit) { return spinEdit->findChild<QLineEdit*>()->text(); }

// Scrolls first so that the row's visual rectangle lies inside the viewport. Without this, a click
// at its centre would miss rows below the first screenful, such as car 33.
void clickEntry(QListWidget* list, int row) {
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Presses Tab on the widget that has the focus and tells where the focus went.
QWidget* pressTab() {
    // With no focus widget it presses nothing and returns null, so a comparison with the expected
    // widget fails instead of sending a key to nowhere.
    if (!QApplication::focusWidget()) return nullptr;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget();
}

// Waits for the next activation of `window`.
bool waitForActivation(QWidget* window, const std::function<void()>& activate) {
    // The filter is installed before `activate` runs, so an activation delivered while it runs is
    // still counted. It lives on the stack and is removed before returning, whether or not the
    // wait succeeded.
    ActivationSeen activation;
    window->installEventFilter(&activation);
    activate();
    const bool seen = QTest::qWaitFor([&] { return activation.seen; }, Patience);
    window->removeEventFilter(&activation);
    return seen;
}

// A table with the cars that the gear editor tests look at.
CarTable showcaseTable() {
    // Car 9 holds more gears and a higher max RPM than the fields accept (the tests expect it
    // shown as 7 and 10000) and a drive value with no item. Cars 5 and 6 hold values to be shown
    // just before it.
    CarTable table = knownTable();
    writeField(record(table, 5), CarField::gearsNumber, 5);
    writeField(record(table, 5), CarField::maxRpm, 6000);
    writeField(record(table, 6), CarField::gearsNumber, 7);
    writeField(record(table, 6), CarField::maxRpm, 10000);
    writeField(record(table, 9), CarField::gearsNumber, 9);
    writeField(record(table, 9), CarField::maxRpm, 12000);
    writeField(record(table, 9), CarField::drive, 2);
    return table;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // Set once before any window is made, so every test lays out and measures its captions under
    // the same style.
    void initTestCase() {
        // The style the program runs with; the captions must fit under it.
        QApplication::setStyle("Fusion");
    }

    void completeLoadListsEveryCarAndShowsTheFirst() {
        GameFolder folder;
        const CarTable table = knownTable();
        writeGame(table);
        // The game is read at the window's first activation, which openWindow waits for, so the
        // list and fields are filled when it returns.
        auto window = openWindow();

        QCOMPARE(window->ListBox1->count(), CarCount);
        QCOMPARE(window->ListBox1->item(0)->text(), QString("Car 00"));
        QCOMPARE(window->ListBox1->item(33)->text(), QString("Car 33"));
        // The first car is shown although no row of the list is selected.
        QVERIFY(window->ListBox1->selectedItems().isEmpty());
        QCOMPARE(window->ComboBox1->currentText(), QString("FWD"));
        QCOMPARE(shown(window->SpinEdit1), QString("3"));
        QCOMPARE(window->SpinEdit2->text(), QString("100"));
        QCOMPARE(shown(window->SpinEdit7), QString("130"));
        QCOMPARE(window->Edit1->text(), QString("900"));
        // Loading and showing car 0 leave the table byte for byte as it was written.
        QVERIFY(std::ranges::equal(tableBytes(window->carTable()), tableBytes(table)));

        window->SpinEdit2->setFocus();
        // Selecting all first makes the typed digits replace "100" instead of being inserted into
        // it. Each key stores at once, so after the fourth key car 0 holds 4500.
        window->SpinEdit2->selectAll();
        QTest::keyClicks(window->SpinEdit2, "4500");
        QCOMPARE(readField(record(window->carTable(), 0), CarField::horsePower), 4500u);
    }

    void missingGameShowsTheErrorAndKeepsCreationValues() {
        GameFolder folder;
        BoxSeen seen;
        // The script must exist before openWindow, because the error box opens during the first
        // activation that openWindow waits for.
        ModalScript answer({messageBoxStep(seen)});
        auto window = openWindow();

        QCOMPARE(answer.answered(), std::size_t{1});
        QCOMPARE(seen.caption, QString("Vantorra Car Editor - v1.0"));
        QCOMPARE(seen.text, QString("File not found."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(window->ListBox1->count(), 0);
        // With no game, the gear editor keeps the values it was made with: 6 gears, 0 everywhere
        // else, no drive item and an empty mass.
        QCOMPARE(window->SpinEdit1->text(), QString("6"));
        QCOMPARE(window->SpinEdit3->text(), QString("0"));
        for (TSpinEdit* spinEdit :
             {window->SpinEdit2, window->SpinEdit4, window->SpinEdit5, window->SpinEdit6, window->SpinEdit7})
            QCOMPARE(shown(spinEdit), QString("0"));
        QCOMPARE(window->ComboBox1->currentIndex(), -1);
        QCOMPARE(window->Edit1->text(), QString());
        // The load runs at the first activation only: no second box.
        ModalScript noSecondBox;
        QVERIFY(activeAgain(window.get()));

        // With no car to write into, no kind of edit reaches the table.
        window->SpinEdit2->setFocus();
        // A plain setFocus() selects nothing and leaves the caret before the existing "0", so the
        // typed digits go in front of it and give "077".
        QTest::keyClicks(window->SpinEdit2, "77");
        QCOMPARE(shown(window->SpinEdit2), QString("077"));
        // Tab focus selects the text, so "300" replaces it. Leaving by Tab clamps it to 255, the
        // upper limit of this field.
        window->SpinEdit4->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(window->SpinEdit4, "300");
        QCOMPARE(pressTab(), window->SpinEdit5);
        QCOMPARE(shown(window->SpinEdit4), QString("255"));
        window->SpinEdit1->setFocus();
        // The up key steps from the creation value 6 to 7, with no car to store it in.
        QTest::keyClick(window->SpinEdit1, Qt::Key_Up);
        QCOMPARE(shown(window->SpinEdit1), QString("7"));
        window->ComboBox1->setFocus();
        // Typing a letter or digit in a closed combo box jumps to the first item starting with it,
        // here "4WD".
        QTest::keyClick(window->ComboBox1, Qt::Key_4);
        QCOMPARE(window->ComboBox1->currentText(), QString("4WD"));
        window->ListBox1->setFocus(Qt::TabFocusReason);
        // The point 10,5 lies on no row, since the list is empty after the failed load.
        QTest::mouseClick(window->ListBox1->viewport(), Qt::LeftButton, {}, {10, 5});
        // All bytes still zero: none of the edits above wrote into the table.
        QVERIFY(std::ranges::all_of(tableBytes(window->carTable()), [](std::uint8_t b) { return b == 0; }));
        QVERIFY2(noSecondBox.unexpected().isEmpty(), qPrintable(noSecondBox.unexpected().join("; ")));
    }

    void shortGameKeepsTheEntriesBegun_data() {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("lastEntry");
        // Car 4's name is cut after its tenth byte: a zero among them counts
        // for nothing, 0x80 is the euro sign.
        QTest::newRow("inside car 4's name")
            << qsizetype(CarTableOffset + 4 * CarRecordSize + 10) << 5 << QString("A\u20ACCDEFGHI");
        // The file ends one byte before the table: one entry is begun, with an empty name, and
        // nothing is shown from it.
        QTest::newRow("before the table") << qsizetype(CarTableOffset - 1) << 1 << QString();
    }
    void shortGameKeepsTheEntriesBegun() {
        QFETCH(qsizetype, length);
        QFETCH(int, entries);
        QFETCH(QString, lastEntry);
        GameFolder folder;
        CarTable table = knownTable();
        // Twelve bytes, so the cut after the tenth falls inside the name. The name is cleared
        // first so that bytes after the twelfth are zero too.
        const std::uint8_t name[] = {'A', 0x80, 0, 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'};
        record(table, 4).name.fill(0);
        std::ranges::copy(name, record(table, 4).name.begin());
        // Only the first `length` bytes of the table's file are written, which triggers the read
        // error.
        writeGame(table, static_cast<std::size_t>(length));
        BoxSeen seen;
        ModalScript answer({messageBoxStep(seen)});
        auto window = openWindow();

        QCOMPARE(answer.answered(), std::size_t{1});
        QCOMPARE(seen.text, QString("Read beyond end of file."));
        QCOMPARE(seen.caption, QString("Vantorra Car Editor - v1.0"));
        QCOMPARE(window->ListBox1->count(), entries);
        QCOMPARE(window->ListBox1->item(entries - 1)->text(), lastEntry);
        // Car 00 is checked only where more than the begun entry exists. In the other row, the one
        // entry is the empty one.
        if (entries > 1) QCOMPARE(window->ListBox1->item(0)->text(), QString("Car 00"));
        QVERIFY(window->ListBox1->selectedItems().isEmpty());
        // No car was shown: the gear editor keeps its creation values.
        QCOMPARE(shown(window->SpinEdit1), QString("6"));
        QCOMPARE(shown(window->SpinEdit2), QString("0"));

        ModalScript noSecondBox;
        QVERIFY(activeAgain(window.get()));
        // Tab focus selects the "0", so "77" replaces it and reaches car 0: the table exists even
        // though the file was short and no car was shown.
        window->SpinEdit2->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(window->SpinEdit2, "77");
        QCOMPARE(stored(*window, 0, CarField::horsePower), 77u);
        QVERIFY2(noSecondBox.unexpected().isEmpty(), qPrintable(noSecondBox.unexpected().join("; ")));
    }

    void typingStoresEveryTextAndLeavingClamps_data() {
        QTest::addColumn<bool>("leaveByClickingACar");
        QTest::newRow("Tab") << false;
        QTest::newRow("click on another car") << true;
    }
    void typingStoresEveryTextAndLeavingClamps() {
        QFETCH(bool, leaveByClickingACar);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        TSpinEdit* spinEdit = window->SpinEdit4;
        spinEdit->setFocus(Qt::TabFocusReason);
        // Tab focus selects all of car 0's "10", so the first key replaces it.
        QCOMPARE(spinEdit->findChild<QLineEdit*>()->selectedText(), QString("10"));

        // Every key stores the whole text typed so far. "300" does not fit the byte and is stored
        // as 44, its low eight bits (300 = 256 + 44), until the field is left.
        const std::pair<Qt::Key, unsigned> keys[] = {{Qt::Key_3, 3}, {Qt::Key_0, 30}, {Qt::Key_0, 44}};
        for (auto [key, value] : keys) {
            QTest::keyClick(spinEdit, key);
            QCOMPARE(stored(*window, 0, CarField::firstGearAccelShort), value);
        }
        QCOMPARE(shown(spinEdit), QString("300"));

        // The focus leaves first, so the clamped value lands in the car being
        // left, before the click shows the next one.
        if (leaveByClickingACar) {
            // The click takes the focus from the spin edit first, so 255 is written into car 0.
            // Only then is car 3 shown, with its own value 13.
            clickEntry(window->ListBox1, 3);
            QCOMPARE(QApplication::focusWidget(), window->ListBox1);
            QCOMPARE(shown(spinEdit), QString("13"));
            QCOMPARE(stored(*window, 3, CarField::firstGearAccelShort), 13u);
        } else {
            QCOMPARE(pressTab(), window->SpinEdit5);
            QCOMPARE(shown(spinEdit), QString("255"));
        }
        // Both ways of leaving end with the clamped value in car 0, not the 44 stored while
        // typing.
        QCOMPARE(stored(*window, 0, CarField::firstGearAccelShort), 255u);
    }

    // Only a move of the focus to another control leaves the field: a context
    // menu or another window taking the activation leaves the typed text alone.
    void typedTextStaysWhileTheFocusIsElsewhere_data() {
        QTest::addColumn<bool>("contextMenu");
        QTest::newRow("context menu") << true;
        QTest::newRow("another window") << false;
    }
    void typedTextStaysWhileTheFocusIsElsewhere() {
        QFETCH(bool, contextMenu);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        TSpinEdit* spinEdit = window->SpinEdit4;
        spinEdit->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(spinEdit, "300");
        // While the focus stays in the field, the stored value is the truncated 44 and not the
        // clamp.
        QCOMPARE(stored(*window, 0, CarField::firstGearAccelShort), 44u);

        QString textMeanwhile;
        unsigned storedMeanwhile = 0;
        if (contextMenu) {
            bool menuSeen = false;
            QTimer poll;
            poll.setInterval(10);
            // Runs while the context menu is open. It reads the text and the stored value only
            // once the menu's window has the focus, then closes the menu.
            connect(&poll, &QTimer::timeout, [&] {
                QWidget* menu = QApplication::activePopupWidget();
                // The menu's activation is queued; closing the menu before it
                // arrives would leave no window active once it does.
                if (!menu || QGuiApplication::focusWindow() != menu->windowHandle()) return;
                poll.stop();
                menuSeen = true;
                textMeanwhile = shown(spinEdit);
                storedMeanwhile = stored(*window, 0, CarField::firstGearAccelShort);
                menu->close();
            });
            poll.start();
            // What the window system sends on a right click.
            const QPoint centre = spinEdit->rect().center();
            // A context-menu event built as the window system would send it. sendEvent may not
            // return until the menu is closed, so the timer above does the reading and the
            // closing.
            QContextMenuEvent rightClick(QContextMenuEvent::Mouse, centre, spinEdit->mapToGlobal(centre));
            QApplication::sendEvent(spinEdit, &rightClick);
            QVERIFY(QTest::qWaitFor([&] { return menuSeen; }, Patience));
            // Offscreen, the menu's window may take the activation when it
            // opens and give it back to no window when it closes, as a busy
            // machine orders the events; a desktop gives it back to ours.
            QVERIFY(activeAgain(window.get()));
        } else {
            // A second top-level window takes the activation while the spin edit keeps the
            // window's focus, which counts as not leaving the field.
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other, Patience));
            textMeanwhile = shown(spinEdit);
            storedMeanwhile = stored(*window, 0, CarField::firstGearAccelShort);
            QVERIFY(activeAgain(window.get()));
        }
        QCOMPARE(textMeanwhile, QString("300"));
        QCOMPARE(storedMeanwhile, 44u);
        // The focus comes back to the spin edit only once the window is active again, which may
        // arrive later, hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == spinEdit; }, Patience));
        QCOMPARE(shown(spinEdit), QString("300"));

        // Leaving by Tab after the interruption still clamps and stores 255 in car 0.
        QCOMPARE(pressTab(), window->SpinEdit5);
        QCOMPARE(shown(spinEdit), QString("255"));
        QCOMPARE(stored(*window, 0, CarField::firstGearAccelShort), 255u);
    }

    // What the field shows once left is what the car holds.
    void emptiedTextStoresTheMinimumAndShowsItOnceLeft() {
        // Car 0 gets 5 gears so that the emptied field falls back to a different number.
        GameFolder folder;
        CarTable table = knownTable();
        writeField(record(table, 0), CarField::gearsNumber, 5);
        writeGame(table);
        auto window = openWindow();
        TSpinEdit* spinEdit = window->SpinEdit1;
        QCOMPARE(shown(spinEdit), QString("5"));

        spinEdit->setFocus(Qt::TabFocusReason);
        // The Tab focus selected "5", so Backspace empties the field. An empty text stores the
        // field's minimum, 3.
        QTest::keyClick(spinEdit, Qt::Key_Backspace);
        QCOMPARE(shown(spinEdit), QString());
        QCOMPARE(stored(*window, 0, CarField::gearsNumber), 3u);

        // Once left, the field shows the 3 it stored, so what is shown and what is held agree
        // again.
        QCOMPARE(pressTab(), window->SpinEdit2);
        QCOMPARE(shown(spinEdit), QString("3"));
        QCOMPARE(stored(*window, 0, CarField::gearsNumber), 3u);

        spinEdit->setFocus(Qt::TabFocusReason);
        // Stepping starts from the 3 now held and stores 4.
        QTest::keyClick(spinEdit, Qt::Key_Up);
        QCOMPARE(shown(spinEdit), QString("4"));
        QCOMPARE(stored(*window, 0, CarField::gearsNumber), 4u);
    }

    void upArrowAtTheMaximumWritesNothing_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("field");
        QTest::addColumn<unsigned>("storedValue");
        QTest::addColumn<int>("maximum");
        // Control 1 is SpinEdit1 and any other number is SpinEdit3. Car 9 stores 9 gears and 12000
        // RPM, above the maxima 7 and 10000 that the fields show.
        QTest::newRow("gears number 9") << 1 << int(CarField::gearsNumber) << 9u << 7;
        QTest::newRow("max RPM 12000") << 3 << int(CarField::maxRpm) << 12000u << 10000;
    }
    void upArrowAtTheMaximumWritesNothing() {
        QFETCH(int, control);
        QFETCH(int, field);
        QFETCH(unsigned, storedValue);
        QFETCH(int, maximum);
        const auto carField = static_cast<CarField>(field);
        GameFolder folder;
        writeGame(showcaseTable());
        auto window = openWindow();
        TSpinEdit* spinEdit = control == 1 ? window->SpinEdit1 : window->SpinEdit3;
        // Showing car 9 shows the clamped maximum but leaves the larger stored value in the table.
        clickEntry(window->ListBox1, 9);
        QCOMPARE(shown(spinEdit), QString::number(maximum));

        spinEdit->setFocus(Qt::TabFocusReason);
        // At the maximum the up step changes no text, so nothing is written and car 9 keeps the
        // value above the maximum.
        QTest::keyClick(spinEdit, Qt::Key_Up);
        QCOMPARE(shown(spinEdit), QString::number(maximum));
        QCOMPARE(stored(*window, 9, carField), storedValue);
        QVERIFY(clickArrow(spinEdit, QStyle::SC_SpinBoxUp));
        QCOMPARE(shown(spinEdit), QString::number(maximum));
        QCOMPARE(stored(*window, 9, carField), storedValue);

        // The same key and button do write once the step changes the text.
        QTest::keyClick(spinEdit, Qt::Key_Down);
        QCOMPARE(shown(spinEdit), QString::number(maximum - 1));
        QCOMPARE(stored(*window, 9, carField), unsigned(maximum - 1));
        // From there the arrow button does change the text, so it writes the maximum, 7 or 10000,
        // over the old stored value.
        QVERIFY(clickArrow(spinEdit, QStyle::SC_SpinBoxUp));
        QCOMPARE(shown(spinEdit), QString::number(maximum));
        QCOMPARE(stored(*window, 9, carField), unsigned(maximum));
    }

    // Qt steps by 10 while Ctrl is held; here every step is 1.
    void everyStepIsOneAlsoWithCtrl_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("direction");
        QTest::newRow("wheel up") << "wheel" << 1;
        QTest::newRow("wheel down") << "wheel" << -1;
        QTest::newRow("Up key") << "key" << 1;
        QTest::newRow("Down key") << "key" << -1;
        QTest::newRow("up arrow button") << "button" << 1;
    }
    void everyStepIsOneAlsoWithCtrl() {
        QFETCH(QString, how);
        QFETCH(int, direction);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        TSpinEdit* spinEdit = window->SpinEdit2;
        QCOMPARE(shown(spinEdit), QString("100"));
        spinEdit->setFocus(Qt::TabFocusReason);

        if (how == "wheel") {
            const QPointF centre = spinEdit->rect().center();
            // An angle delta of 120 is one wheel notch. Its sign gives the direction, and Ctrl is
            // held as the modifier.
            QWheelEvent wheel(centre, spinEdit->mapToGlobal(centre), {}, {0, 120 * direction}, Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(spinEdit, &wheel);
        } else if (how == "key") {
            QTest::keyClick(spinEdit, direction > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);
        } else {
            QVERIFY(clickArrow(spinEdit, QStyle::SC_SpinBoxUp, Qt::ControlModifier));
        }
        // Whatever the input, one step moves car 0's 100 horse power by one, to 101 or 99, and
        // stores it.
        QCOMPARE(shown(spinEdit), QString::number(100 + direction));
        QCOMPARE(stored(*window, 0, CarField::horsePower), unsigned(100 + direction));
    }

    void driveOutsideTheItemsShowsNoneAndOnlyTheUserPicks_data() {
        QTest::addColumn<bool>("inPopup");
        QTest::newRow("keys on the closed box") << false;
        QTest::newRow("keys in the popup") << true;
    }
    void driveOutsideTheItemsShowsNoneAndOnlyTheUserPicks() {
        QFETCH(bool, inPopup);
        GameFolder folder;
        CarTable table = knownTable();
        // A drive value of 2 has no item among FWD and 4WD, so the box shows no item.
        writeField(record(table, 0), CarField::drive, 2);
        writeGame(table);
        auto window = openWindow();
        QComboBox* box = window->ComboBox1;
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->currentText(), QString());
        QCOMPARE(stored(*window, 0, CarField::drive), 2u);

        // Showing another car from the program selects its item but stores nothing.
        window->ShowCar(2);
        QCOMPARE(box->currentText(), QString("4WD"));
        window->ShowCar(1);
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(stored(*window, 0, CarField::drive), 2u);

        box->setFocus(Qt::TabFocusReason);
        if (inPopup) {
            // F4 opens the popup. Moving in it changes only the popup's current row, and nothing
            // is stored until Return picks the row.
            QTest::keyClick(box, Qt::Key_F4);
            QVERIFY(QTest::qWaitFor([&] { return box->view()->isVisible(); }, Patience));
            // The popup opens on its first item when none is selected.
            QCOMPARE(box->view()->currentIndex().row(), 0);
            QTest::keyClick(box->view(), Qt::Key_Down);
            QCOMPARE(box->view()->currentIndex().row(), 1);
            QCOMPARE(stored(*window, 0, CarField::drive), 2u);
            QTest::keyClick(box->view(), Qt::Key_Return);
            QVERIFY(QTest::qWaitFor([&] { return !box->view()->isVisible(); }, Patience));
        } else {
            // On the closed box with no item, Down picks the first item, so FWD is shown and 0
            // stored. The second Down picks 4WD.
            QTest::keyClick(box, Qt::Key_Down);
            QCOMPARE(box->currentText(), QString("FWD"));
            QCOMPARE(stored(*window, 0, CarField::drive), 0u);
            QTest::keyClick(box, Qt::Key_Down);
        }
        QCOMPARE(box->currentText(), QString("4WD"));
        // In both rows the stored drive is the index of the item picked, 1 for 4WD.
        QCOMPARE(stored(*window, 0, CarField::drive), 1u);
    }

    void massIsShownInPlainDecimal_data() {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<QString>("text");
        QTest::newRow("950") << 182 << 3 << QString("950");
        QTest::newRow("largest, no separator") << 255 << 255 << QString("65535");
    }
    void massIsShownInPlainDecimal() {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(QString, text);
        GameFolder folder;
        CarTable table = knownTable();
        // The mass is two bytes of the car's spec, low byte first: 182 + 3 × 256 = 950, and 255 +
        // 255 × 256 = 65535, shown without a thousands separator.
        record(table, 7).spec[52] = static_cast<std::uint8_t>(low);
        record(table, 7).spec[53] = static_cast<std::uint8_t>(high);
        writeGame(table);
        auto window = openWindow();
        clickEntry(window->ListBox1, 7);
        QCOMPARE(window->Edit1->text(), text);
        // The mass can be read but not edited.
        QVERIFY(!window->Edit1->isEnabled());
    }

    void showingACarKeepsItsStoredValues_data() {
        QTest::addColumn<int>("shownBefore");
        QTest::newRow("after a car with 5 gears") << 5;
        QTest::newRow("after a car with 7 gears and 10000 rpm") << 6;
    }
    void showingACarKeepsItsStoredValues() {
        QFETCH(int, shownBefore);
        GameFolder folder;
        const CarTable table = showcaseTable();
        writeGame(table);
        auto window = openWindow();

        // A car with fewer gears or a lower RPM is shown first, so the fields start from a
        // different value and limit before car 9 is shown.
        clickEntry(window->ListBox1, shownBefore);
        QCOMPARE(shown(window->SpinEdit1),
                 QString::number(readField(record(table, shownBefore), CarField::gearsNumber)));
        clickEntry(window->ListBox1, 9);
        // Car 9 is shown clamped to 7 and 10000 with no drive item, while the table keeps 9, 12000
        // and 2 unchanged.
        QCOMPARE(shown(window->SpinEdit1), QString("7"));
        QCOMPARE(shown(window->SpinEdit3), QString("10000"));
        QCOMPARE(window->ComboBox1->currentIndex(), -1);
        QVERIFY(std::ranges::equal(tableBytes(window->carTable()), tableBytes(table)));

        // Passing through the fields without editing them keeps the values too.
        window->SpinEdit1->setFocus(Qt::TabFocusReason);
        // Tabbing through the fields without typing writes no clamped value back into car 9.
        QCOMPARE(pressTab(), window->SpinEdit2);
        QCOMPARE(pressTab(), window->SpinEdit3);
        QCOMPARE(pressTab(), window->SpinEdit4);
        QCOMPARE(stored(*window, 9, CarField::gearsNumber), 9u);
        QCOMPARE(stored(*window, 9, CarField::maxRpm), 12000u);
    }

    void showingEveryCarWritesNothing() {
        GameFolder folder;
        const CarTable table = showcaseTable();
        writeGame(table);
        auto window = openWindow();
        for (int car = 0; car < CarCount; ++car) {
            clickEntry(window->ListBox1, car);
            // The known table gives car n a horse power of 100 + n, which shows that each click
            // really showed that car.
            QCOMPARE(window->SpinEdit2->text(), QString::number(100 + car));
        }
        // Switches between car 9 and cars with other limits through ShowCar, with the index plus
        // one, so clamping never writes during these switches.
        for (int car : {9, 6, 9, 5, 9}) window->ShowCar(static_cast<std::uint8_t>(car + 1));
        QVERIFY(std::ranges::equal(tableBytes(window->carTable()), tableBytes(table)));
    }

    void clickingOrMovingInTheListSelectsTheCar() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        QListWidget* list = window->ListBox1;

        // The click selects the row and shows car 4 at once.
        clickEntry(list, 4);
        QCOMPARE(list->currentRow(), 4);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>{list->item(4)});
        QCOMPARE(shown(window->SpinEdit2), QString("104"));

        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>{list->item(5)});
        QCOMPARE(shown(window->SpinEdit2), QString("105"));
        // End moves to the last car, 33, and shows its 133.
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(shown(window->SpinEdit2), QString("133"));

        window->SpinEdit2->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(window->SpinEdit2, "42");
        // The edit goes to the car now shown, 33. Car 5, shown in passing, keeps 105.
        QCOMPARE(stored(*window, 33, CarField::horsePower), 42u);
        QCOMPARE(stored(*window, 5, CarField::horsePower), 105u);
    }

    void focusingTheListChangesNothing_data() {
        QTest::addColumn<int>("picked");
        QTest::addColumn<bool>("byTab");
        QTest::newRow("nothing picked, Tab") << -1 << true;
        QTest::newRow("nothing picked, set focus") << -1 << false;
        QTest::newRow("car 5 picked, Tab") << 5 << true;
    }
    void focusingTheListChangesNothing() {
        QFETCH(int, picked);
        QFETCH(bool, byTab);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        QListWidget* list = window->ListBox1;
        if (picked >= 0) clickEntry(list, picked);
        // With nothing picked, car 0 is the one shown and edited.
        const int car = std::max(picked, 0);

        // Button9 is the control just before the list in the tab order, so one Tab reaches the
        // list.
        window->Button9->setFocus(Qt::TabFocusReason);
        if (byTab)
            QCOMPARE(pressTab(), list);
        else
            list->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), list);
        // Gaining the focus neither selects a row nor moves the selection, and the car shown stays
        // the same.
        QCOMPARE(list->selectedItems().size(), picked >= 0 ? 1 : 0);
        QCOMPARE(shown(window->SpinEdit2), QString::number(100 + car));

        window->SpinEdit2->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(window->SpinEdit2, "42");
        // The typed horse power reaches the picked car, or car 0 when none was picked.
        QCOMPARE(stored(*window, car, CarField::horsePower), 42u);
    }

    void laterActivationsLoadNothing_data() {
        QTest::addColumn<bool>("afterModalBox");
        QTest::newRow("after a modal box") << true;
        QTest::newRow("after another window") << false;
    }
    void laterActivationsLoadNothing() {
        QFETCH(bool, afterModalBox);
        GameFolder folder;
        const CarTable table = knownTable();
        writeGame(table);
        auto window = openWindow();

        // Every car gets a new name and 1 horse power in a file written after the first load, so
        // any reload would show.
        CarTable changed = knownTable();
        for (int car = 0; car < CarCount; ++car) {
            setName(record(changed, car), "Changed");
            writeField(record(changed, car), CarField::horsePower, 1);
        }
        writeGame(changed);

        QWidget other;
        if (afterModalBox) {
            BoxSeen seen;
            ModalScript answer({messageBoxStep(seen)});
            // Button9 opens a message box that the script answers. Closing it takes the activation
            // away and gives it back.
            QTest::mouseClick(window->Button9, Qt::LeftButton);
            QCOMPARE(answer.answered(), std::size_t{1});
        } else {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other, Patience));
        }
        // Waits for a real reactivation before checking that it loaded nothing.
        QVERIFY(waitForActivation(window.get(), [&] { window->activateWindow(); }));

        QCOMPARE(window->ListBox1->count(), CarCount);
        QCOMPARE(window->ListBox1->item(0)->text(), QString("Car 00"));
        // The table still matches the first file, not the one written afterwards.
        QVERIFY(std::ranges::equal(tableBytes(window->carTable()), tableBytes(table)));
    }

    void captionsAndTexts() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();

        QCOMPARE(window->windowTitle(), QString("Vantorra Car Editor - v1.2"));
        QCOMPARE(window->windowHandle()->title(), QString("Vantorra Car Editor - v1.2"));
        QCOMPARE(window->GroupBox1->title(), QString("Cars"));
        QCOMPARE(window->GroupBox2->title(), QString("Gears Editor"));
        QCOMPARE(window->GroupBox3->title(), QString("Operations"));

        const std::pair<QLabel*, const char*> labels[] = {
            {window->Label1, "drive:"},
            {window->Label2, "gears number:"},
            {window->Label3, "horse power:"},
            {window->Label4, "max RPM:"},
            {window->Label15, "mass:"},
            {window->Label5, "1st gear acceleration (short gears):"},
            {window->Label6, "last gear acceleration (short gears):"},
            {window->Label10, "1st gear acceleration (long gears):"},
            {window->Label11, "last gear acceleration (long gears):"},
            {window->Label12, "car base:"},
            {window->Label13, "source:"},
        };
        for (auto [label, caption] : labels) QCOMPARE(label->text(), QString(caption));

        const std::pair<QPushButton*, const char*> buttons[] = {
            {window->Button1, "apply"},       {window->Button4, "set defaults"}, {window->Button6, "export car"},
            {window->Button5, "export all"},  {window->Button3, "load car..."},  {window->Button7, "load all..."},
            {window->Button2, "save car..."}, {window->Button8, "save all..."},  {window->Button9, "about"},
        };
        for (auto [button, caption] : buttons) {
            QCOMPARE(button->text(), QString(caption));
            // No button may be default or auto default.
            QVERIFY(!button->isDefault() && !button->autoDefault());
        }

        QCOMPARE(window->Memo1->toPlainText(),
                 QString("Interpolate:\n1 - fast acceleration;\n255 - slow acceleration."));
        QCOMPARE(window->Memo2->toPlainText(), QString("This section allows to \ncopy or to change car \n"
                                                       "specifications. Example: \nNissan Micra exchange \n"
                                                       "with 05 (Peugeot 106)."));
        for (QPlainTextEdit* memo : {window->Memo1, window->Memo2}) {
            QVERIFY(memo->isReadOnly());
            QVERIFY(memo->font().bold());
        }

        auto items = [](QComboBox* box) {
            QStringList texts;
            for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
            return texts;
        };
        QStringList carIndexes;
        // Two-digit indexes, 00, 01 and so on, one per car.
        for (int car = 0; car < CarCount; ++car) carIndexes << QString::asprintf("%02d", car);
        QCOMPARE(items(window->ComboBox1), QStringList({"FWD", "4WD"}));
        QCOMPARE(items(window->ComboBox2), QStringList({"copy from...", "exchange with..."}));
        QCOMPARE(items(window->ComboBox3), carIndexes);
        for (QComboBox* box : {window->ComboBox1, window->ComboBox2, window->ComboBox3}) QVERIFY(!box->isEditable());
        // The operation boxes start with nothing chosen, unlike the drive box, which shows the
        // current car.
        QCOMPARE(window->ComboBox2->currentIndex(), -1);
        QCOMPARE(window->ComboBox3->currentIndex(), -1);
    }

    void everyControlHasItsPlace() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        TForm1& w = *window;
        struct Place {
            const char* name;
            QWidget* widget;
            QWidget* parent;
            QRect rect;
        };
        // Each rectangle is in the coordinates of the parent listed beside it, so it also checks
        // which group holds each control.
        const Place places[] = {
            {"GroupBox1", w.GroupBox1, &w, {8, 8, 169, 265}},
            {"GroupBox2", w.GroupBox2, &w, {184, 8, 401, 265}},
            {"GroupBox3", w.GroupBox3, &w, {8, 280, 577, 49}},
            {"ListBox1", w.ListBox1, w.GroupBox1, {8, 16, 153, 241}},
            {"Label1", w.Label1, w.GroupBox2, {8, 20, 26, 13}},
            {"Label2", w.Label2, w.GroupBox2, {8, 44, 67, 13}},
            {"Label3", w.Label3, w.GroupBox2, {160, 20, 61, 13}},
            {"Label4", w.Label4, w.GroupBox2, {160, 44, 49, 13}},
            {"Label15", w.Label15, w.GroupBox2, {304, 20, 27, 13}},
            {"Label5", w.Label5, w.GroupBox2, {8, 92, 163, 13}},
            {"Label6", w.Label6, w.GroupBox2, {8, 116, 165, 13}},
            {"Label10", w.Label10, w.GroupBox2, {8, 148, 160, 13}},
            {"Label11", w.Label11, w.GroupBox2, {8, 172, 162, 13}},
            {"Label12", w.Label12, w.GroupBox2, {248, 92, 44, 13}},
            {"Label13", w.Label13, w.GroupBox2, {248, 116, 35, 13}},
            {"ComboBox1", w.ComboBox1, w.GroupBox2, {88, 16, 57, 22}},
            {"SpinEdit1", w.SpinEdit1, w.GroupBox2, {88, 40, 57, 22}},
            {"SpinEdit2", w.SpinEdit2, w.GroupBox2, {224, 16, 65, 22}},
            {"SpinEdit3", w.SpinEdit3, w.GroupBox2, {224, 40, 65, 22}},
            {"SpinEdit4", w.SpinEdit4, w.GroupBox2, {176, 88, 57, 22}},
            {"SpinEdit5", w.SpinEdit5, w.GroupBox2, {176, 112, 57, 22}},
            {"SpinEdit6", w.SpinEdit6, w.GroupBox2, {176, 144, 57, 22}},
            {"SpinEdit7", w.SpinEdit7, w.GroupBox2, {176, 168, 57, 22}},
            {"ComboBox2", w.ComboBox2, w.GroupBox2, {296, 88, 97, 22}},
            {"ComboBox3", w.ComboBox3, w.GroupBox2, {296, 112, 73, 22}},
            {"Button1", w.Button1, w.GroupBox2, {248, 144, 145, 25}},
            {"Edit1", w.Edit1, w.GroupBox2, {304, 40, 89, 21}},
            {"Memo1", w.Memo1, w.GroupBox2, {8, 208, 225, 49}},
            {"Memo2", w.Memo2, w.GroupBox2, {248, 184, 145, 73}},
            {"Bevel2", w.Bevel2, w.GroupBox2, {152, 16, 2, 50}},
            {"Bevel3", w.Bevel3, w.GroupBox2, {296, 16, 2, 50}},
            {"Bevel4", w.Bevel4, w.GroupBox2, {8, 72, 385, 2}},
            {"Bevel5", w.Bevel5, w.GroupBox2, {240, 80, 2, 177}},
            {"Bevel6", w.Bevel6, w.GroupBox2, {248, 176, 145, 2}},
            {"Bevel1", w.Bevel1, w.GroupBox2, {8, 200, 225, 9}},
            {"Button4", w.Button4, w.GroupBox3, {8, 16, 81, 25}},
            {"Bevel10", w.Bevel10, w.GroupBox3, {96, 16, 9, 26}},
            {"Button6", w.Button6, w.GroupBox3, {104, 16, 57, 25}},
            {"Button5", w.Button5, w.GroupBox3, {168, 16, 57, 25}},
            {"Bevel9", w.Bevel9, w.GroupBox3, {232, 16, 9, 26}},
            {"Button3", w.Button3, w.GroupBox3, {240, 16, 57, 25}},
            {"Button7", w.Button7, w.GroupBox3, {304, 16, 57, 25}},
            {"Bevel8", w.Bevel8, w.GroupBox3, {368, 16, 10, 26}},
            {"Button2", w.Button2, w.GroupBox3, {376, 16, 57, 25}},
            {"Button8", w.Button8, w.GroupBox3, {440, 16, 57, 25}},
            {"Bevel7", w.Bevel7, w.GroupBox3, {504, 16, 10, 26}},
            {"Button9", w.Button9, w.GroupBox3, {512, 16, 57, 25}},
        };
        for (const Place& place : places) {
            QVERIFY2(place.widget->parentWidget() == place.parent, place.name);
            QVERIFY2(place.widget->isVisible(), place.name);
            // Labels are sized to their text in the font in use: their
            // place is where they start; whether the text fits is checked
            // against the control beside it.
            const bool sizedToText = qobject_cast<QLabel*>(place.widget) != nullptr;
            const QRect actual = place.widget->geometry();
            // For labels only the left edge, top edge and height are compared. Their width is
            // taken from the actual geometry, since it follows the font.
            const QRect expected =
                sizedToText ? QRect(place.rect.topLeft(), QSize(actual.width(), place.rect.height())) : place.rect;
            // The message gives the actual place, ready to compare with the table above.
            if (actual != expected)
                QFAIL(qPrintable(QString("%1 at %2,%3 %4x%5")
                                     .arg(place.name)
                                     .arg(actual.x())
                                     .arg(actual.y())
                                     .arg(actual.width())
                                     .arg(actual.height())));
        }

        // The label without a name shows nothing beneath Memo1.
        QLabel* unnamed = nullptr;
        // The unnamed label is found by its place. It must exist and be empty.
        for (QLabel* label : w.GroupBox2->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->geometry() == QRect(152, 224, 3, 13)) unnamed = label;
        QVERIFY(unnamed);
        QCOMPARE(unnamed->text(), QString());
        // Children are painted in order, so an index below Memo1's puts the label under the memo.
        QVERIFY(w.GroupBox2->children().indexOf(unnamed) < w.GroupBox2->children().indexOf(w.Memo1));

        // No file dialog is shown, nor even made, before the user asks for
        // one: making them would slow every start.
        QVERIFY(w.findChildren<QFileDialog*>().isEmpty());
    }

    void windowHasAFixedSizeWithoutMaximise() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        QCOMPARE(window->size(), QSize(593, 337));
        QCOMPARE(window->minimumSize(), QSize(593, 337));
        QCOMPARE(window->maximumSize(), QSize(593, 337));
        // Minimum and maximum size are equal, so the resize is ignored.
        window->resize(800, 600);
        QCOMPARE(window->size(), QSize(593, 337));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
        const QPoint desktopCentre = window->screen()->availableGeometry().center();
        // Centred up to the window's decorations, which are not known before
        // it is first shown.
        const QSize decorations = window->frameGeometry().size() - window->size();
        // The frame's centre may differ from the desktop's centre by at most the decorations' size
        // on each axis.
        const QPoint offset = window->frameGeometry().center() - desktopCentre;
        QVERIFY2(std::abs(offset.x()) <= decorations.width() && std::abs(offset.y()) <= decorations.height(),
                 qPrintable(QString("%1,%2 off the centre").arg(offset.x()).arg(offset.y())));
    }

    void tabVisitsTheControlsInOrder() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        TForm1& w = *window;
        // The first activation puts the focus into the list.
        QCOMPARE(QApplication::focusWidget(), w.ListBox1);

        const QList<QWidget*> expected = {w.ComboBox1, w.SpinEdit1, w.SpinEdit2, w.SpinEdit3, w.SpinEdit4, w.SpinEdit5,
                                          w.SpinEdit6, w.SpinEdit7, w.ComboBox2, w.ComboBox3, w.Button1,   w.Memo1,
                                          w.Memo2,     w.Button4,   w.Button6,   w.Button5,   w.Button3,   w.Button7,
                                          w.Button2,   w.Button8,   w.Button9,   w.ListBox1};
        QList<QWidget*> visited;
        // Stops at the list, or after a few presses more than expected if the cycle never reaches
        // it, so a broken order fails the comparison instead of looping.
        while (visited.size() < expected.size() + 5) {
            visited << pressTab();
            if (visited.back() == w.ListBox1) break;
        }
        QCOMPARE(visited, expected);
        // Edit1 is absent from the order because it is disabled. The memos are in the order even
        // though they are read only.
        QVERIFY(!w.Edit1->isEnabled());
        QVERIFY(w.Memo1->isReadOnly() && w.Memo2->isReadOnly());
    }

    // A screen reader names every control, each input after its label.
    void screenReadersNameEveryControl() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        TForm1& w = *window;
        // A chosen item does not rename its list.
        QVERIFY(!w.ComboBox1->currentText().isEmpty());
        // ComboBox1 already shows an item and ComboBox2 is given one, so a name taken from the
        // current item would fail the comparison.
        w.ComboBox2->setCurrentIndex(1);
        const std::pair<QWidget*, const char*> names[] = {
            {w.ListBox1, "Cars"},
            {w.ComboBox1, "drive"},
            {w.SpinEdit1, "gears number"},
            {w.SpinEdit2, "horse power"},
            {w.SpinEdit3, "max RPM"},
            {w.SpinEdit4, "1st gear acceleration (short gears)"},
            {w.SpinEdit5, "last gear acceleration (short gears)"},
            {w.SpinEdit6, "1st gear acceleration (long gears)"},
            {w.SpinEdit7, "last gear acceleration (long gears)"},
            {w.Edit1, "mass"},
            {w.ComboBox2, "car base"},
            {w.ComboBox3, "source"},
            {w.Memo1, "How the gear accelerations count"},
            {w.Memo2, "What copy and exchange do"},
            {w.Button1, "apply"},
            {w.Button4, "set defaults"},
            {w.Button6, "export car"},
            {w.Button5, "export all"},
            {w.Button3, "load car..."},
            {w.Button7, "load all..."},
            {w.Button2, "save car..."},
            {w.Button8, "save all..."},
            {w.Button9, "about"},
        };
        for (auto [control, name] : names) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(read, name);
            QCOMPARE(read->text(QAccessible::Name), QString(name));
            // A combo box must also report its current item as its value and be related to its
            // label, whose name ends with a colon.
            if (auto* list = qobject_cast<QComboBox*>(control)) {
                // The chosen item is its value; it is labelled by the label beside it.
                QCOMPARE(read->role(), QAccessible::ComboBox);
                QCOMPARE(read->text(QAccessible::Value), list->currentText());
                const auto labels = read->relations(QAccessible::Label);
                QVERIFY2(!labels.isEmpty(), name);
                QCOMPARE(labels.first().first->text(QAccessible::Name), QString(name) + ':');
            }
        }
    }

    // The dividing lines are decoration: a screen reader that walks the
    // window meets every control but none of them.
    void screenReadersPassOverTheDividingLines() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        QList<QObject*> met;
        QStringList names;
        // Walks the accessibility tree from the window down, noting each object met. Every name is
        // noted except GroupBox2's own, so the check below catches another node read out by that
        // name.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            met << node->object();
            if (node->object() != window->GroupBox2) names << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i)) walk(child);
        };
        walk(QAccessible::queryAccessibleInterface(window.get()));
        for (TBevel* bevel : window->findChildren<TBevel*>()) QVERIFY(!met.contains(bevel));
        // There are exactly ten dividing lines, so the check above covered each of them.
        QCOMPARE(window->findChildren<TBevel*>().size(), 10);
        // Nor the label without text beneath the memo, which would be read
        // out by its group's name.
        QList<QLabel*> empty;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text().isEmpty()) empty << label;
        QCOMPARE(empty.size(), 1);
        QVERIFY(!met.contains(empty.first()));
        // No node other than the group itself is named "Gears Editor", which an empty label inside
        // it would be.
        QVERIFY(!names.contains("Gears Editor"));
        for (QWidget* control : QList<QWidget*>{window->SpinEdit3, window->Edit1, window->Memo2, window->Button1,
                                                window->Button9, window->Label13})
            QVERIFY2(met.contains(control), control->metaObject()->className());
    }

    void everyCaptionFitsItsPlace() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        TForm1& w = *window;
        // Named in every message: a missing font falls back to another one.
        const QString family = QFontInfo(w.font()).family() + ": ";

        // Each label ends before the control beside it; "mass:" stands above
        // Edit1 and must stay within it.
        const std::pair<QLabel*, int> labels[] = {
            {w.Label1, w.ComboBox1->x()},
            {w.Label2, w.SpinEdit1->x()},
            {w.Label3, w.SpinEdit2->x()},
            {w.Label4, w.SpinEdit3->x()},
            {w.Label15, w.Edit1->geometry().right() + 1},
            {w.Label5, w.SpinEdit4->x()},
            {w.Label6, w.SpinEdit5->x()},
            {w.Label10, w.SpinEdit6->x()},
            {w.Label11, w.SpinEdit7->x()},
            {w.Label12, w.ComboBox2->x()},
            {w.Label13, w.ComboBox3->x()},
        };
        for (auto [label, limit] : labels) {
            const QFontMetrics metrics(label->font());
            const int textWidth = metrics.horizontalAdvance(label->text());
            const QString what =
                family + QString("%1: %2 + %3 > %4").arg(label->text()).arg(label->x()).arg(textWidth).arg(limit);
            QVERIFY2(label->x() + textWidth <= limit, qPrintable(what));
            QVERIFY2(textWidth <= label->width(), qPrintable(what));
            QVERIFY2(metrics.height() <= label->height(), qPrintable(family + label->text()));
        }

        for (QPushButton* button :
             {w.Button1, w.Button2, w.Button3, w.Button4, w.Button5, w.Button6, w.Button7, w.Button8, w.Button9}) {
            const QStyle* style = button->style();
            // The button's margin plus a frame on each side are subtracted from the width to get
            // the room left for the text.
            const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                                2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            const int textWidth = QFontMetrics(button->font()).horizontalAdvance(button->text());
            QVERIFY2(
                textWidth <= button->width() - margins,
                qPrintable(
                    family +
                    QString("%1: %2 + %3 > %4").arg(button->text()).arg(textWidth).arg(margins).arg(button->width())));
        }

        // A title lies within its box and above every control in it.
        for (QGroupBox* box : {w.GroupBox1, w.GroupBox2, w.GroupBox3}) {
            // Builds the option the style draws the group box with, so the title rectangle is the
            // one the style would paint.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            option.textAlignment = box->alignment();
            option.lineWidth = 1;
            const QRect title =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            QVERIFY2(title.width() >= QFontMetrics(box->font()).horizontalAdvance(box->title()),
                     qPrintable(family + box->title()));
            // The title must lie within the box and must not overlap any visible child placed in
            // it.
            QVERIFY2(box->rect().contains(title), qPrintable(family + box->title()));
            for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisible() && !child->geometry().isEmpty())
                    QVERIFY2(!title.intersects(child->geometry()), qPrintable(family + box->title()));
        }

        // Items of the closed drop-down lists fit beside the arrow.
        for (QComboBox* box : {w.ComboBox1, w.ComboBox2, w.ComboBox3}) {
            // The edit field rectangle of a non-editable box excludes the arrow, so each item text
            // must fit in it.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = false;
            option.frame = box->hasFrame();
            option.subControls = QStyle::SC_All;
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            for (int i = 0; i < box->count(); ++i)
                QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(box->itemText(i)) <= field.width(),
                         qPrintable(family + box->itemText(i)));
        }

        // The memos have no scroll bars: each line must stand on a line of
        // its own and the last one must be in view.
        for (QPlainTextEdit* memo : {w.Memo1, w.Memo2}) {
            // One layout line per block means no line wraps. The last line's cursor must end above
            // the viewport's bottom, since no scroll bar would reveal it.
            for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
                QVERIFY2(block.layout()->lineCount() == 1, qPrintable(family + block.text()));
            QTextCursor end(memo->document());
            end.movePosition(QTextCursor::End);
            QVERIFY2(memo->cursorRect(end).bottom() < memo->viewport()->height(),
                     qPrintable(family + memo->toPlainText()));
        }
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
