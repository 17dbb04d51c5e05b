#include <QPushButton>

#include "window_fixture.h"

using namespace fixture;

class OperationsTest : public QObject {
    Q_OBJECT

private slots:
    void aboutBoxShowsItsSevenLinesWithOneButton() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        MessageBoxSeen seen;
        ModalAnswer answer(readMessageBox(seen));
        QTest::mouseClick(window->Button9, Qt::LeftButton);

        QVERIFY(answer.answered());
        QCOMPARE(seen.caption, QString("Information"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttonCount, 1);
        QCOMPARE(seen.text.split('\n').size(), 7);
        QCOMPARE(seen.text.split('\n')[0], QString("Vantorra Car Editor - version 1.2 (English) for patch 5.30"));
        QCOMPARE(QString(AboutText).count('\r'), 6);
        QVERIFY(!QString(AboutText).contains('\n'));
    }
};

QTEST_MAIN(OperationsTest)
#include "operations_test.moc"
