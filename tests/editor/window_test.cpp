#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "editor/spin_edit.h"
#include "window_fixture.h"

using namespace fixture;

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void completeLoadListsEveryCarAndShowsTheFirst() {
        GameFolder folder;
        const CarTable table = knownTable();
        writeGame(table);
        auto window = openWindow();

        QCOMPARE(window->ListBox1->count(), CarCount);
        QCOMPARE(window->ListBox1->item(33)->text(), QString("Car 33"));
        QVERIFY(window->ListBox1->selectedItems().isEmpty());
        QCOMPARE(window->SpinEdit2->text(), QString("100"));
        QCOMPARE(window->Edit1->text(), QString("900"));
        QVERIFY(std::ranges::equal(tableBytes(window->carTable()), tableBytes(table)));

        window->SpinEdit2->setFocus();
        window->SpinEdit2->selectAll();
        QTest::keyClicks(window->SpinEdit2, "4500");
        QCOMPARE(readField(record(window->carTable(), 0), CarField::horsePower), 4500u);
    }

    void missingGameShowsTheErrorAndKeepsCreationValues() {
        GameFolder folder;
        MessageBoxSeen seen;
        ModalAnswer answer(readMessageBox(seen));
        auto window = openWindow();

        QVERIFY(answer.answered());
        QCOMPARE(seen.caption, QString("Vantorra Car Editor - v1.0"));
        QCOMPARE(seen.text, QString("File not found."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttonCount, 1);
        QCOMPARE(window->ListBox1->count(), 0);
        QCOMPARE(window->SpinEdit1->text(), QString("6"));
        QCOMPARE(window->SpinEdit3->text(), QString("0"));

        window->SpinEdit2->setFocus();
        QTest::keyClicks(window->SpinEdit2, "77");
        QVERIFY(std::ranges::all_of(tableBytes(window->carTable()), [](std::uint8_t b) { return b == 0; }));
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
