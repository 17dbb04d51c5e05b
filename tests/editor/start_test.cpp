// Asking for the game's folder before the window opens, and the program's icon.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <optional>

#include "app/start.h"
#include "window_fixture.h"

using namespace fixture;

namespace {

// Notes the folder the dialog opened at, then chooses `folder`, or cancels
// when `folder` is empty.
Step folderDialogStep(QString& openedAt, const QString& folder = {}) {
    return [&openedAt, folder](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return;
        openedAt = dialog->directory().absolutePath();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        // selectFile() leaves the name field alone while it has the focus.
        if (auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit")) nameEdit->clearFocus();
        dialog->selectFile(folder);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    };
}

}  // namespace

class StartTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    QString makeFolder(const QString& name, const QStringList& files) {
        QString folder = scratch_.filePath(name);
        QDir().mkpath(folder);
        for (const QString& file : files) {
            QFile game(folder + "/" + file);
            game.open(QIODevice::WriteOnly);
        }
        return folder;
    }

private slots:
    void cancelEndsWithoutAFolderAndKeepsTheSettings() {
        QSettings settings(scratch_.filePath("cancel.conf"), QSettings::IniFormat);
        QString openedAt;
        ModalScript script({folderDialogStep(openedAt)});
        QCOMPARE(chooseGameFolder(settings), std::optional<QString>());
        QCOMPARE(script.answered(), 1u);
        QCOMPARE(openedAt, QDir::homePath());
        QVERIFY(settings.allKeys().isEmpty());
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join('\n')));
    }

    void aFolderWithoutTheGameIsAskedAgainWithTheReason() {
        const QString lastTime = makeFolder("last time", {"vnt.exe"});
        const QString empty = makeFolder("empty", {});
        const QString game = makeFolder("game", {"vnt.exe"});
        QSettings settings(scratch_.filePath("again.conf"), QSettings::IniFormat);
        settings.setValue("gameFolder", lastTime);

        QString firstOpenedAt;
        QString secondOpenedAt;
        BoxSeen reason;
        ModalScript script(
            {folderDialogStep(firstOpenedAt, empty), messageBoxStep(reason), folderDialogStep(secondOpenedAt, game)});
        QCOMPARE(chooseGameFolder(settings), std::optional<QString>(game));

        QCOMPARE(script.answered(), 3u);
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join('\n')));
        QCOMPARE(firstOpenedAt, lastTime);
        QCOMPARE(reason.text, empty + " holds no vnt.exe.\nChoose the folder the game is installed in.");
        QCOMPARE(reason.caption, QString::fromUtf8(session::ApplicationTitle.data()));
        QCOMPARE(secondOpenedAt, empty);
        QCOMPARE(settings.value("gameFolder").toString(), game);
    }

    // A folder copied from Windows may name the game VNT.EXE, as the game
    // finds it; one with two such names cannot be told apart and says so.
    void theGameIsFoundInAnyCaseButTwoCasesAreNamed() {
        const QString twoCases = makeFolder("two cases", {"VNT.EXE", "Vnt.exe"});
        const QString windows = makeFolder("from windows", {"VNT.EXE"});
        QSettings settings(scratch_.filePath("cases.conf"), QSettings::IniFormat);

        QString firstOpenedAt;
        QString secondOpenedAt;
        BoxSeen reason;
        ModalScript script({folderDialogStep(firstOpenedAt, twoCases), messageBoxStep(reason),
                            folderDialogStep(secondOpenedAt, windows)});
        QCOMPARE(chooseGameFolder(settings), std::optional<QString>(windows));

        QCOMPARE(script.answered(), 3u);
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join('\n')));
        QCOMPARE(reason.text, "Two files match " + twoCases + "/vnt.exe: " + twoCases + "/VNT.EXE and " + twoCases +
                                  "/Vnt.exe.\nChoose the folder the game is installed in.");
    }

    void theIconComesInEveryBitmapSize() {
        QList<QSize> expected;
        for (int size : {16, 24, 32, 48, 64, 128, 256}) expected << QSize(size, size);
        QList<QSize> sizes = applicationIcon().availableSizes();
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, expected);
    }
};

QTEST_MAIN(StartTest)
#include "start_test.moc"
