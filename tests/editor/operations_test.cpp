/*
 * Drives the car editor's main window with simulated clicks and keys, then checks its file
 * dialogs, exports, loads, undo and redo and the close question against the bytes on disk. Each
 * test builds a temporary game folder with GameFolder and writeGame and opens the window. It then
 * clicks a button while a ModalScript answers, in order, the file dialogs and message boxes that
 * the click opens. Tests that queue a file or an answer in the window's nextAnswers run no dialog
 * step for it. Afterwards the tests compare the window's car table, its field texts and the
 * folder's files with snapshots taken before the click.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeView>
#include <cerrno>
#include <cstring>
#include <map>

#include "editor/spin_edit.h"
#include "window_fixture.h"

using namespace fixture;

namespace {

// What a file dialog offered when it opened.
struct DialogSeen {
    // Set only by a step that found a QFileDialog, so verifyDialog can tell a dialog that never
    // opened from one whose other fields happen to hold their defaults.
    bool fileDialog = false;
    // Compared later with OpenDialog1 or SaveDialog1 to tell which of the window's two dialogs a
    // button used.
    QString objectName;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QStringList nameFilters;
    // Kept as a canonical path so that it compares equal to QDir::current().canonicalPath() even
    // when the temporary folder is reached through a link.
    QString directory;
    // The name field's text as the dialog opened, or a marker text when the focus widget is not a
    // line edit; that marker then fails the empty-name check in verifyDialog.
    QString fileName;
};

// Notes what the file dialog offers, then chooses `path`, or cancels when
// `path` is empty.
Step fileDialogStep(DialogSeen& seen, const QString& path = {}) {
    // Captures `seen` by reference, so the DialogSeen must outlive the click that runs the step. A
    // modal that is not a file dialog is returned from untouched.
    return [&seen, path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return;
        // The name field has the focus from the moment the dialog opens.
        auto* nameEdit = qobject_cast<QLineEdit*>(dialog->focusWidget());
        // Recorded before anything is chosen, so the fields describe the dialog as it opened, not
        // after selectFile has changed its folder or name.
        seen = {true,
                dialog->objectName(),
                dialog->acceptMode(),
                dialog->nameFilters(),
                dialog->directory().canonicalPath(),
                nameEdit ? nameEdit->text() : "(no file name field)"};
        // The default empty path makes this the cancelling step that several tests use for their
        // second dialog.
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            // selectFile() leaves the name field alone while it has the focus.
            if (nameEdit) nameEdit->clearFocus();
            dialog->selectFile(path);
            // accept() is protected; it checks the choice as the dialog's own button would.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        }
    };
}

// Checks what every file dialog of the window must offer: the expected mode, exactly one name
// filter, the current directory and an empty name. On failure its QVERIFY2 and QCOMPARE only
// return from this helper, which is why VERIFY_DIALOG checks for a failure afterwards.
void verifyDialog(const DialogSeen& seen, QFileDialog::AcceptMode mode, const QString& filter) {
    QVERIFY2(seen.fileDialog, "no file dialog was opened");
    QCOMPARE(seen.acceptMode, mode);
    QCOMPARE(seen.nameFilters, QStringList{filter});
    QCOMPARE(seen.directory, QDir::current().canonicalPath());
    QCOMPARE(seen.fileName, QString());
}

// Returns from the calling test as soon as verifyDialog has failed, so no later check runs after a
// wrong dialog; the do-while lets the macro stand as one statement after an if, as in
// tableLoadsShowNewValuesUnderTheStartUpNames.
#define VERIFY_DIALOG(seen, mode, filter)       \
    do {                                        \
        verifyDialog(seen, mode, filter);       \
        if (QTest::currentTestFailed()) return; \
    } while (false)

// Clicks `button`, with `steps` answering the modal windows that it opens.
// Returns what went otherwise, empty when nothing did: modal windows beyond
// the steps or left open by them, steps never used.
QString click(QPushButton* button, std::vector<Step> steps = {}) {
    // Taken before the move, because steps is empty once it has been moved into the script.
    const std::size_t expected = steps.size();
    // The script exists before the click, so its answers are in place when the click's handler
    // opens a modal window and blocks in it.
    ModalScript script(std::move(steps));
    QTest::mouseClick(button, Qt::LeftButton);
    QStringList otherwise = script.unexpected();
    // Example: two steps given and only one modal window opened, so answered() is 1 and the text
    // reports that 1 expected modal window never opened.
    if (script.answered() < expected)
        otherwise << QStringLiteral("%1 expected modal window(s) never opened").arg(expected - script.answered());
    return otherwise.join("; ");
}

// The window of a folder without a game, after its start-up error box.
std::unique_ptr<TestWindow> openWindowWithoutGame(BoxSeen& startUp) {
    // The script must exist while openWindow runs, because the error box appears during start-up;
    // it ends when the function returns, so later modal windows need a script of their own.
    ModalScript script({messageBoxStep(startUp)});
    return openWindow();
}

// The names that a file dialog lists for the user to pick, as its view of the
// folder shows them.
QStringList listedNames(QFileDialog* dialog) {
    // A file dialog holds several item views; only the first visible one with a valid root is
    // read.
    QStringList names;
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
        // The folder's view has the folder as its root; the side bar of places has none.
        if (!view->isVisible() || !view->rootIndex().isValid()) continue;
        // Rows are read from the model under the view's root, which is the folder being shown.
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex entry = model->index(row, 0, view->rootIndex());
            // Only enabled entries count, so an entry the view shows but will not let the user
            // pick is left out.
            if (model->flags(entry) & Qt::ItemIsEnabled) names << entry.data().toString();
        }
        // Stops after the folder's view, so that no other view adds its names a second time.
        break;
    }
    // Sorted, so callers can compare with a sorted expected list whatever order the model keeps.
    names.sort();
    return names;
}

// What the gear editor shows, in the order of the controls.
QStringList fieldTexts(const TForm1& window) {
    // Nine texts, the drive choice first and the line edit last; creationFieldTexts lists them in
    // this same order.
    return {window.ComboBox1->currentText(), window.SpinEdit1->text(), window.SpinEdit2->text(),
            window.SpinEdit3->text(),        window.SpinEdit4->text(), window.SpinEdit5->text(),
            window.SpinEdit6->text(),        window.SpinEdit7->text(), window.Edit1->text()};
}

// What fieldTexts gives for a window that has never shown a car: an empty drive, 6 in the first
// spin edit, 0 in the other six and an empty line edit.
const QStringList creationFieldTexts = {"", "6", "0", "0", "0", "0", "0", "0", ""};

// Every file under a folder, by its path there, with its bytes.
std::map<QString, std::vector<std::uint8_t>> folderFiles(const QString& path = ".") {
    // A std::map keeps the paths sorted, so two snapshots of the same folder compare equal with
    // ==.
    std::map<QString, std::vector<std::uint8_t>> files;
    const QDir folder(path);
    // Hidden files and every subfolder are included, so a stray file written anywhere under the
    // folder changes the snapshot.
    QDirIterator entries(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString file = entries.next();
        // Keys are relative to the folder, so snapshots taken from different current directories
        // still line up; encodeName gives the local 8-bit path that readFile is handed.
        files[folder.relativeFilePath(file)] = readFile(QFile::encodeName(file).toStdString());
    }
    return files;
}

// The application's font at another size for the life of the object; 0
// keeps it as it is.
class ApplicationFont {
public:
    // With 0 the application font is never changed, and the destructor then sets back the same
    // font.
    explicit ApplicationFont(int pointSize) {
        if (pointSize == 0) return;
        // saved_ is filled by its default member initializer before this body runs, so it holds
        // the font from before any change.
        QFont font = saved_;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    // Restores the font on every exit from the test, including an early return after a failed
    // check.
    ~ApplicationFont() { QApplication::setFont(saved_); }
    // Copying is removed, so no second object can restore a font on its own.
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

private:
    QFont saved_ = QApplication::font();
};

// Finds a button by its exact text, so data-driven rows can name the operation by caption; the
// captions of dialog buttons include their three dots.
QPushButton* buttonCaptioned(const TForm1& window, const QString& caption) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == caption) return button;
    // qFatal ends the whole test run and never returns, so a caption that no button carries stops
    // everything at once.
    qFatal("no button \"%s\"", qPrintable(caption));
}

void selectCar(TForm1& window, int carIndex) {
    QListWidget* list = window.ListBox1;
    // A real mouse click at the centre of the item, so the window gets the selection the same way
    // a user's click would give it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(carIndex)).center());
    QCOMPARE(list->currentRow(), carIndex);
}

// Types "05" as the gears number: the car then holds 5 while the field keeps
// the text as typed, so a later showing of the car would put "5" there.
void padGearsNumber(TForm1& window) {
    // Focus and a full selection come first, so the typed keys replace the whole text instead of
    // adding to it.
    window.SpinEdit1->setFocus();
    window.SpinEdit1->selectAll();
    QTest::keyClicks(window.SpinEdit1, "05");
    // The leading zero stays in the field; later tests compare field texts to find out whether the
    // car was shown again.
    QCOMPARE(window.SpinEdit1->text(), QString("05"));
}

// A table that differs from knownTable() in every name and field.
CarTable otherTable() {
    // Starts from the known table, so only names and the four fields below are changed.
    CarTable table = knownTable();
    // Example: car 4 becomes Other 4 with mass 1404, horse power 304, max RPM 8004 and last-gear
    // figure 204, the values tableLoadsShowNewValuesUnderTheStartUpNames reads back.
    for (int k = 0; k < CarCount; ++k) {
        CarRecord& car = record(table, k);
        // toLatin1 gives the one-byte text setName is handed; the temporary array lives until the
        // end of the statement, so constData stays valid for the call.
        setName(car, QStringLiteral("Other %1").arg(k).toLatin1().constData());
        writeField(car, CarField::mass, 1400 + k);
        // 300 + k against the known table's 100 + k, so every car's horse power differs by 200.
        writeField(car, CarField::horsePower, 300 + k);
        writeField(car, CarField::maxRpm, 8000 + k);
        writeField(car, CarField::lastGearAccelLong, 200 + k);
    }
    return table;
}

// The table with every byte changed, names and bytes outside the fields included.
CarTable complementTable(const CarTable& table) { return tableOf(complement(tableBytes(table))); }

// The entries of the car list's context menu.
QAction* undoAction(const TForm1& window) { return window.ListBox1->actions().value(0); }
// QList::value returns a null pointer when the list holds fewer actions, instead of reading out of
// range.
QAction* redoAction(const TForm1& window) { return window.ListBox1->actions().value(1); }

// The car list's entries shown in bold, checking that each keeps its list
// text and that a screen reader reads "changed" exactly for the bold ones.
QList<int> boldCars(const TForm1& window) {
    // Besides the bold rows, the list gets -1 for a car whose text is not its Car NN label and -2
    // for one whose screen-reader description does not match its boldness, so any such mismatch
    // makes the comparison with the expected list fail.
    QList<int> bold;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.ListBox1);
    for (int car = 0; car < window.ListBox1->count(); ++car) {
        const QListWidgetItem* entry = window.ListBox1->item(car);
        if (entry->font().bold()) bold << car;
        // Example: row 7 must read Car 07, since asprintf pads the number to two digits.
        if (entry->text() != QString::asprintf("Car %02d", car)) bold << -1;
        const QAccessibleInterface* read = list->child(car);
        // Bold rows must read changed and the others an empty description; a missing accessible
        // child also adds -2.
        if (!read || read->text(QAccessible::Description) != (entry->font().bold() ? "changed" : "")) bold << -2;
    }
    return bold;
}

void typeInto(TSpinEdit* spinEdit, const char* text) {
    // The spin edit gets the focus and then its whole text is selected, so the typed text replaces
    // the value.
    spinEdit->setFocus(Qt::TabFocusReason);
    spinEdit->selectAll();
    // No Tab follows, so the field is left with the focus and its edit unsettled; several tests
    // rely on this to check how operations settle it.
    QTest::keyClicks(spinEdit, text);
}

// Runs the command-line companion's "apply" on vnt.exe in the current
// directory, as another program would, with a tuning that sets each car's
// horse power (the known table's is 100 + car). Tells what went wrong, if
// anything.
QString applyHorsePower(const std::vector<std::pair<int, int>>& cars) {
    // Example: {3, 999} gives car 3, named Car 03 on both sides, with horse power from 103 to 999.
    QStringList entries;
    for (auto [car, horsePower] : cars)
        entries << QStringLiteral(R"({"car": %1, "name": {"from": "Car %2", "to": "Car %2"}, )"
                                  R"("fields": {"horsePower": {"from": %3, "to": %4}}, "bytes": []})")
                       .arg(car)
                       .arg(car, 2, 10, QChar('0'))
                       .arg(100 + car)
                       .arg(horsePower);
    // The entries are wrapped in one top-level object and written as UTF-8 to tuning.json in the
    // current directory.
    const QByteArray tuning =
        QStringLiteral(R"({"format": "vantorra-tuning", "version": 1, "cars": [%1]})").arg(entries.join(", ")).toUtf8();
    writeFile("tuning.json", std::span(reinterpret_cast<const std::uint8_t*>(tuning.constData()),
                                       static_cast<std::size_t>(tuning.size())));
    QProcess apply;
    // Merged channels, so the text returned on failure holds the error output as well.
    apply.setProcessChannelMode(QProcess::MergedChannels);
    apply.start(VANTORRA_CARS, {"apply", "tuning.json", "vnt.exe"});
    // A timeout, a crash or a non-zero exit code each count as failure, and the program's output
    // is returned with it.
    if (!apply.waitForFinished(Patience) || apply.exitStatus() != QProcess::NormalExit || apply.exitCode() != 0)
        return "apply failed: " + QString::fromLocal8Bit(apply.readAll());
    // Empty means success; callers compare the result with QString().
    return {};
}

// The run of this test binary as an unprivileged user, for checks that root
// would pass for the wrong reason: root ignores permission bits. It runs a
// copy that the user can reach wherever the checkout lies.
void runUnprivileged(const char* testFunction) {
    // The copy stays in place for the whole run, because the object lives until this function
    // returns and the child has ended before that.
    const ReachableCopy reachable(QCoreApplication::applicationFilePath().toStdString());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Leak checker options from the copy are passed on only when it has any.
    if (!reachable.leakOptions().empty())
        environment.insert("LSAN_OPTIONS", QString::fromStdString(reachable.leakOptions()));
    // offscreen needs no display; HOME and TMPDIR point to /tmp, which the other user can write,
    // and XDG_RUNTIME_DIR is removed because that folder belongs to the user who started the
    // tests.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", "/tmp");
    environment.insert("TMPDIR", "/tmp");
    environment.remove("XDG_RUNTIME_DIR");
    // Marks the child, so that if it still runs as root readOnlyCarFileIsRefused fails instead of
    // starting yet another child.
    environment.insert("VANTORRA_UNPRIVILEGED_CHILD", "1");
    child.setProcessEnvironment(environment);
    // /tmp as working directory, which the other user can enter whatever the permissions of the
    // checkout.
    child.setWorkingDirectory("/tmp");
    child.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv switches the user and group ids and clears the supplementary groups before it runs
    // the copy, which is told to run only the one test function.
    child.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                     QString::fromStdString(reachable.program().string()), testFunction});
    // 300000 ms, five minutes, for the whole child run.
    QVERIFY2(child.waitForFinished(300000), "the unprivileged run did not end");
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // A zero exit alone is not enough: the output must show this very function passing, so a child
    // that skipped or never ran it fails.
    QVERIFY2(output.contains(QStringLiteral("PASS   : OperationsTest::%1()").arg(testFunction)), qPrintable(output));
}

}  // namespace

// QTest runs the slots in the order declared; each _data slot feeds the rows of the slot of the
// same name without the suffix, and every test builds its own GameFolder, so no files are shared
// between tests.
class OperationsTest : public QObject {
    Q_OBJECT

private slots:
    // Its lines break only at the carriage returns, and it is centred on the
    // screen; with a large desktop font it grows with its lines.
    void aboutBoxShowsItsSevenLinesWithOneButton_data() {
        // 0 keeps the desktop font through ApplicationFont; 16 pt checks that the box still grows
        // with its lines.
        QTest::addColumn<int>("pointSize");
        QTest::newRow("desktop font") << 0;
        QTest::newRow("16 pt font") << 16;
    }

    void aboutBoxShowsItsSevenLinesWithOneButton() {
        QFETCH(int, pointSize);
        // Set before the window opens, so the box is laid out with that font.
        const ApplicationFont large(pointSize);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        BoxSeen seen;
        QStringList lines;
        int widestLine = 0;
        int labelWidth = 0;
        QPoint offCentre;
        bool onScreen = false;
        // Measures the box while it is open, then hands it to messageBoxStep to record its
        // caption, icon and buttons and close it.
        const Step look = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            // The lines as the box shows them; below they must equal the about text split at
            // carriage returns.
            lines = QTextDocumentFragment::fromHtml(box->text()).toPlainText().split('\n');
            for (QLabel* label : box->findChildren<QLabel*>()) {
                // Only the label whose text is the box's own message is measured.
                if (label->text() != box->text()) continue;
                for (const QString& line : lines)
                    widestLine = std::max(widestLine, QFontMetrics(label->font()).horizontalAdvance(line));
                // The label's inner width less its indent is the room each line gets; a wider line
                // would be wrapped.
                labelWidth = label->contentsRect().width() - label->indent();
            }
            // Difference between the box's centre and the centre of the screen's available area,
            // zero when exactly centred.
            offCentre = box->frameGeometry().center() - box->screen()->availableGeometry().center();
            onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
            messageBoxStep(seen)(modal);
        };
        // Empty only when the one step was used and no other modal window opened.
        QCOMPARE(click(window->Button9, {look}), QString());

        QCOMPARE(seen.caption, QString("Information"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Splitting at carriage returns only, together with the checks below, shows the box adds
        // no breaks of its own and the text holds no newlines.
        QCOMPARE(lines, QString::fromUtf8(session::AboutText.data()).split('\r'));
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QString("Vantorra Car Editor - version 1.2 (English) for patch 5.30"));
        QVERIFY(!QString::fromUtf8(session::AboutText.data()).contains('\n'));
        // widestLine above 0 also shows that the message label was found.
        QVERIFY2(widestLine > 0 && widestLine <= labelWidth,
                 qPrintable(QString("the widest line takes %1 of %2 pixels").arg(widestLine).arg(labelWidth)));
        QVERIFY(onScreen);
        // Within a few pixels: a frame's border may be counted on one side only.
        QVERIFY2(std::abs(offCentre.x()) <= 3 && std::abs(offCentre.y()) <= 3,
                 qPrintable(QString("%1,%2 off the centre").arg(offCentre.x()).arg(offCentre.y())));
    }

    // A window manager writes the caption in a bold title font beside an
    // icon and up to three buttons: every box leaves room for all of them.
    void everyBoxShowsItsCaptionWhole() {
        GameFolder folder;
        writeGame(knownTable());
        // Ten bytes, too short for a car, so loading it shows the read error box.
        writeFile("short.cCa", std::vector<std::uint8_t>(10));
        // x.acf already exists, so saving all as x asks whether to replace it.
        writeFile("x.acf", std::vector<std::uint8_t>(10));
        auto window = openWindow();
        // Bold is set on top of the system title font, the wider of the two ways a caption may be
        // drawn.
        QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        titleFont.setBold(true);
        const QFontMetrics title(titleFont);
        QStringList tooNarrow;
        BoxSeen seen;
        const Step measure = [&](QWidget* modal) {
            // Room for the caption plus four line heights, one each for the icon and up to three
            // title-bar buttons. Example: a 100-pixel caption with a 20-pixel line height needs
            // 180 pixels.
            const int needed = title.horizontalAdvance(modal->windowTitle()) + 4 * title.height();
            if (modal->width() < needed)
                tooNarrow << QString("%1: %2 < %3").arg(modal->windowTitle()).arg(modal->width()).arg(needed);
            messageBoxStep(seen, QMessageBox::No)(modal);
            messageBoxStep(seen, QMessageBox::Ok)(modal);
        };
        // The file comes from nextAnswers, so the only modal window the step meets is the error
        // box.
        window->nextAnswers.files.emplace_back(toPath(folder.path("short.cCa")));
        QCOMPARE(click(window->Button3, {measure}), QString());
        QCOMPARE(seen.text, QString("Read beyond end of file."));
        // Saving all as x targets x.acf, which exists, so the question box is measured.
        window->nextAnswers.files.emplace_back(toPath(folder.path("x")));
        QCOMPARE(click(window->Button8, {measure}), QString());
        QCOMPARE(seen.icon, QMessageBox::Question);
        // The about box, the third kind of box measured.
        QCOMPARE(click(window->Button9, {measure}), QString());
        QCOMPARE(seen.caption, QString("Information"));
        QVERIFY2(tooNarrow.isEmpty(), qPrintable(tooNarrow.join("; ")));
    }

    // Every file dialog lies wholly on the screen's available area, with the
    // name field, the file-type row and the buttons inside it and none of
    // them squeezed below its own smallest size; the size column shows every
    // size whole. The suite runs this also at scale factor 2, where a laptop's
    // screen has room for 640 x 400 pixels.
    void everyFileDialogFitsTheScreen() {
        GameFolder folder;
        writeGame(knownTable());
        // One car file and one table file, so each of the four dialogs lists exactly one file
        // under its filter; car 0's name gives the save car filter the .cCa of mine.cCa.
        writeFile("mine.cCa", recordBytes(knownTable(), 0));
        writeFile("mine.acf", tableBytes(knownTable()));
        auto window = openWindow();
        // Button3, Button7, Button2 and Button8 open the load car, load all, save car and save all
        // dialogs, as the other tests show.
        for (QPushButton* button : {window->Button3, window->Button7, window->Button2, window->Button8}) {
            // Faults are gathered anew for each button, so the message below names only that
            // dialog's problems.
            QStringList faults;
            const Step look = [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                if (!dialog) return;
                const QRect area = dialog->screen()->availableGeometry();
                // The frame geometry includes the window frame, so the title bar must lie within
                // the area too.
                if (!area.contains(dialog->frameGeometry()))
                    faults << QString("the dialog's frame %1,%2 %3x%4 is not on the area %5x%6")
                                  .arg(dialog->frameGeometry().x())
                                  .arg(dialog->frameGeometry().y())
                                  .arg(dialog->frameGeometry().width())
                                  .arg(dialog->frameGeometry().height())
                                  .arg(area.width())
                                  .arg(area.height());
                // The name field, the file-type row and each button of the button box must all be
                // fully visible.
                QList<QWidget*> needed = {dialog->findChild<QWidget*>("fileNameEdit"),
                                          dialog->findChild<QWidget*>("fileTypeCombo")};
                for (QAbstractButton* choice : dialog->findChild<QDialogButtonBox*>()->buttons()) needed << choice;
                for (QWidget* widget : needed) {
                    // The widget's place relative to the dialog, so it can be tested against the
                    // dialog's own rect.
                    const QRect place(widget->mapTo(dialog, QPoint()), widget->size());
                    if (!widget->isVisible() || !dialog->rect().contains(place) ||
                        widget->width() < widget->minimumSizeHint().width() ||
                        widget->height() < widget->minimumSizeHint().height())
                        faults << widget->objectName() + " " + widget->property("text").toString() + " is cut";
                }
                auto* details = dialog->findChild<QTreeView*>("treeView");
                const QAbstractItemView* rows = details;
                // The folder is read, and the column sized, in the background.
                const auto sizesShownWhole = [&] {
                    // Waits for both: the one matching file has been read, and the size column,
                    // column 1, is at least as wide as the widest size it shows.
                    return listedNames(dialog).size() == 1 &&
                           details->header()->sectionSize(1) >= rows->sizeHintForColumn(1);
                };
                // Rejecting closes the dialog, so the click sees no modal window left open.
                if (!QTest::qWaitFor(sizesShownWhole, Patience)) faults << "the size column is narrower than its sizes";
                dialog->reject();
            };
            QCOMPARE(click(button, {look}), QString());
            // Checked per button, so a failure message names the dialog's button.
            QVERIFY2(faults.isEmpty(), qPrintable(button->text() + ": " + faults.join("; ")));
        }
    }

    // Each dialog is used twice. The first use chooses a file in another
    // folder; the second must open in the current directory again with an
    // empty name, and cancelling it must change nothing. Neither stays.
    void cancelledDialogChangesAndShowsNothing_data() {
        // firstChoice is the file chosen in the elsewhere folder on the first use of the dialog.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QFileDialog::AcceptMode>("mode");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("firstChoice");
        QTest::newRow("load car") << "load car..." << QFileDialog::AcceptOpen << "Car file (*.c*)"
                                  << "car.cCa";
        QTest::newRow("load all") << "load all..." << QFileDialog::AcceptOpen << "All cars file (*.acf)"
                                  << "cars.acf";
        QTest::newRow("save car") << "save car..." << QFileDialog::AcceptSave << "Car file (*.cCa)"
                                  << "first";
        QTest::newRow("save all") << "save all..." << QFileDialog::AcceptSave << "All cars file (*.acf)"
                                  << "first";
    }

    void cancelledDialogChangesAndShowsNothing() {
        QFETCH(QString, caption);
        QFETCH(QFileDialog::AcceptMode, mode);
        QFETCH(QString, filter);
        QFETCH(QString, firstChoice);
        GameFolder folder;
        // The game lives one level down, so that a file written beside the
        // current directory shows up in the temporary folder as well.
        QVERIFY(QDir::current().mkdir("game") && QDir::current().mkdir("elsewhere"));
        // From here relative paths lie inside game, and .. reaches the temporary folder.
        QDir::setCurrent("game");
        writeGame(knownTable());
        // Files in a sibling folder, so the first dialog must change folder to choose them.
        writeFile("../elsewhere/cars.acf", tableBytes(otherTable()));
        writeFile("../elsewhere/car.cCa", recordBytes(otherTable(), 3));
        auto window = openWindow();
        QPushButton* button = buttonCaptioned(*window, caption);
        DialogSeen first;
        // The first use picks a file elsewhere; a dialog that remembered that folder or name would
        // fail the second VERIFY_DIALOG.
        QCOMPARE(click(button, {fileDialogStep(first, folder.path("elsewhere/" + firstChoice))}), QString());
        VERIFY_DIALOG(first, mode, filter);
        // Opening and saving use two different dialogs, told apart by their object names.
        QCOMPARE(first.objectName, mode == QFileDialog::AcceptOpen ? "OpenDialog1" : "SaveDialog1");
        // No QFileDialog stays behind as a child of the window once it has closed.
        QVERIFY(window->findChildren<QFileDialog*>().isEmpty());
        // With 05 in the field, a cancelled operation that showed the car again would turn it into
        // 5 and change the field texts.
        padGearsNumber(*window);
        const CarTable table = window->carTable();
        const QStringList fields = fieldTexts(*window);
        // The whole temporary folder, covering game and elsewhere alike.
        const auto files = folderFiles(folder.path(""));

        DialogSeen second;
        // No path given, so the step cancels.
        QCOMPARE(click(button, {fileDialogStep(second)}), QString());

        VERIFY_DIALOG(second, mode, filter);
        QVERIFY(window->findChildren<QFileDialog*>().isEmpty());
        // Cancelling must leave the table, the fields and every file as they were before the
        // second click.
        QVERIFY(sameTable(window->carTable(), table));
        QCOMPARE(fieldTexts(*window), fields);
        QVERIFY(folderFiles(folder.path("")) == files);
    }

    // The name field offers its list of matching names while a name is
    // typed; Enter takes the one picked from it. Nothing of the dialog may stay
    // afterwards: one click on "about" opens the about box. (The list staying
    // on the screen shows only under a real window system: real_window_test.sh.)
    void nothingOfADialogStaysAfterItCloses() {
        GameFolder folder;
        writeGame(knownTable());
        const CarTable other = otherTable();
        // The only file in the folder whose name starts with myc, so the name field offers one
        // name.
        writeFile("mycars.acf", tableBytes(other));
        auto window = openWindow();

        bool offered = false;
        const Step typeAndEnter = [&](QWidget* modal) {
            // The names are offered from the folder the dialog reads, so the step waits for
            // mycars.acf to be listed.
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // The folder is read in the background; the names are offered from it.
            if (!dialog || !QTest::qWaitFor([&] { return listedNames(dialog).contains("mycars.acf"); }, Patience))
                return;
            // Typed into the focused name field; the three letters match only mycars.acf.
            QTest::keyClicks(dialog->focusWidget(), "myc");
            // The list of matching names shows as the application's active popup.
            offered = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, Patience);
            if (!offered) return;
            // Keys go where the window system delivers them: to the list while it is open.
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Down);
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        };
        QCOMPARE(click(window->Button7, {typeAndEnter}), QString());
        QVERIFY2(offered, "the name field offered no names");
        // The window now holds the table from mycars.acf.
        QVERIFY(sameTable(window->carTable(), other));
        QVERIFY(window->findChildren<QFileDialog*>().isEmpty());
        // No popup of the dialog remains open.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);

        BoxSeen about;
        ModalScript answer({messageBoxStep(about)});
        // Clicked through the window's native handle at the button's place, as a real click is
        // routed, so a leftover popup would take the click instead of the button.
        const QPoint button = window->Button9->mapTo(window.get(), window->Button9->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button);
        // Exactly one modal window, the about box, answered by the one step.
        QCOMPARE(answer.answered(), std::size_t{1});
        QCOMPARE(about.caption, QString("Information"));
    }

    void saveAllAppendsTheExtensionEveryTime() {
        GameFolder folder;
        const CarTable table = knownTable();
        writeGame(table);
        // Three bytes that no table holds, to show x.acf is left alone.
        const std::vector<std::uint8_t> kept = {1, 2, 3};
        writeFile("x.acf", kept);
        auto window = openWindow();

        DialogSeen first;
        // Choosing mycars without an extension writes mycars.acf.
        QCOMPARE(click(window->Button8, {fileDialogStep(first, folder.path("mycars"))}), QString());
        VERIFY_DIALOG(first, QFileDialog::AcceptSave, "All cars file (*.acf)");
        // The file holds the table alone: bytesOf(tableBytes(table)).
        QVERIFY(readFile("mycars.acf") == bytesOf(tableBytes(table)));

        // The same dialog again: it must not offer the name chosen before.
        padGearsNumber(*window);
        DialogSeen second;
        // Choosing x.acf still gets .acf added: the file written is x.acf.acf and x.acf keeps its
        // three bytes.
        QCOMPARE(click(window->Button8, {fileDialogStep(second, folder.path("x.acf"))}), QString());
        VERIFY_DIALOG(second, QFileDialog::AcceptSave, "All cars file (*.acf)");
        QVERIFY(readFile("x.acf.acf") == bytesOf(tableBytes(window->carTable())));
        QVERIFY(readFile("x.acf") == kept);
        // entryList sorts by name, so exactly these four files must exist.
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList({"mycars.acf", "vnt.exe", "x.acf", "x.acf.acf"}));
        // Saving all shows the selected car again, from its stored values.
        QCOMPARE(window->SpinEdit1->text(), QString("5"));
    }

    void saveCarNamesTheFileAfterTheCar_data() {
        // The expected extension is the first two characters of the car's name, with slash,
        // backslash and the control bytes each written as an underscore; a one-character name
        // gives one character and an empty name none.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("letters") << QByteArray("Nissan Micra") << "Ni";
        QTest::newRow("slash") << QByteArray("N/ce") << "N_";
        QTest::newRow("backslash") << QByteArray("\\ice") << "_i";
        QTest::newRow("control characters") << QByteArray(
                                                   "\x01\x9D"
                                                   "ce")
                                            << "__";
        QTest::newRow("Windows-1252") << QByteArray("\x80\xC9t") << QString::fromUtf8("\u20AC\u00C9");
        QTest::newRow("one character") << QByteArray("Q") << "Q";
        QTest::newRow("no name") << QByteArray() << "";
    }

    void saveCarNamesTheFileAfterTheCar() {
        QFETCH(QByteArray, name);
        QFETCH(QString, extension);
        GameFolder folder;
        CarTable table = knownTable();
        // Car 2 gets the row's name, and it is the car saved below.
        setName(record(table, 2), name.constData());
        writeGame(table);
        auto window = openWindow();
        // Car 2 shown, so save car writes record 2.
        selectCar(*window, 2);
        padGearsNumber(*window);

        DialogSeen dialog;
        // The name chosen has no extension; the dialog's extension is added to it.
        QCOMPARE(click(window->Button2, {fileDialogStep(dialog, folder.path("x"))}), QString());

        // The filter names the extension made from the car's name. Example: the name N/ce gives
        // Car file (*.cN_) and the file x.cN_.
        VERIFY_DIALOG(dialog, QFileDialog::AcceptSave, "Car file (*.c" + extension + ")");
        const QString saved = "x.c" + extension;
        // Only the game and the saved file exist afterwards.
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList({"vnt.exe", saved}));
        // encodeName gives the on-disk form of a name that may hold non-ASCII characters.
        QVERIFY(readFile(QFile::encodeName(saved).toStdString()) == bytesOf(recordBytes(window->carTable(), 2)));
        // Saving a car leaves the gear editor as it was.
        QCOMPARE(window->SpinEdit1->text(), QString("05"));
    }

    // The car's two characters may be anything that a name holds; the dialog
    // still lists exactly the files whose names end in ".c" and those two,
    // and every folder.
    void saveCarDialogListsTheCarsFiles_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("notListed");
        // The pattern is matched exactly and with case: for Ni, a.cNI and a.cni are not listed,
        // nor names with more after the two characters or without the .c before them.
        QTest::newRow("letters") << QByteArray("Nissan") << "Car file (*.cNi)" << QStringList{"a.cNi", "b.c.cNi"}
                                 << QStringList{"a.cNI", "a.cni", "a.cNix", "a.cNi.bak", "a.Ni", "cNi"};
        QTest::newRow("non-ASCII capitals")
            << QByteArray("\x8AKoda") << QString::fromUtf8("Car file (*.c\u0160K)")
            << QStringList{QString::fromUtf8("a.c\u0160K")}
            << QStringList{QString::fromUtf8("a.c\u0161K"), "a.cSK", "a.cK", QString::fromUtf8("a.c\u0160")};
        QTest::newRow("non-ASCII small") << QByteArray("\xE9lan") << QString::fromUtf8("Car file (*.c\u00E9l)")
                                         << QStringList{QString::fromUtf8("a.c\u00E9l")}
                                         << QStringList{QString::fromUtf8("a.c\u00C9l"), "a.cel", "a.cl"};
        // Parentheses, blanks, wildcards and brackets are plain characters in the pattern.
        // Example: the name (Proto) gives *.c(P, which lists a.c(P but not a.c( or a.c(Px.
        QTest::newRow("opening parenthesis") << QByteArray("(Proto)") << "Car file (*.c(P)" << QStringList{"a.c(P"}
                                             << QStringList{"a.cP", "a.c(", "a.c(Px", "P"};
        QTest::newRow("closing parenthesis") << QByteArray(")Club") << "Car file (*.c)C)" << QStringList{"a.c)C"}
                                             << QStringList{"a.cC", "a.c)", "a.c)CC"};
        QTest::newRow("blank") << QByteArray("A 4") << "Car file (*.cA )" << QStringList{"a.cA "}
                               << QStringList{"a.cA", "a.cA 4", "a.c A"};
        QTest::newRow("wildcards") << QByteArray("*?x") << "Car file (*.c*?)" << QStringList{"a.c*?"}
                                   << QStringList{"a.cab", "a.c*", "a.c*??"};
        QTest::newRow("brackets") << QByteArray("[]x") << "Car file (*.c[])" << QStringList{"a.c[]"}
                                  << QStringList{"a.c[", "a.c]"};
    }

    void saveCarDialogListsTheCarsFiles() {
        QFETCH(QByteArray, name);
        QFETCH(QString, description);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, notListed);
        GameFolder folder;
        CarTable table = knownTable();
        setName(record(table, 2), name.constData());
        writeGame(table);
        // Every file is empty; only the names matter.
        for (const QString& file : listed + notListed) writeFile(QFile::encodeName(file).toStdString(), {});
        // A folder must be listed whatever the filter.
        QVERIFY(QDir::current().mkdir("folder"));
        auto window = openWindow();
        selectCar(*window, 2);

        // Sorted as listedNames sorts its result.
        QStringList expected = listed + QStringList{"folder"};
        expected.sort();
        QStringList shown;
        DialogSeen seen;
        const Step look = [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) return;
            // The folder is read in the background; the comparison below
            // tells what the dialog listed in the end.
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    // Each poll stores the listing in shown, so after a timeout shown holds the
                    // last one and the QCOMPARE after the click reports it; that is why the wait's
                    // result is dropped.
                    shown = listedNames(dialog);
                    return shown == expected;
                },
                Patience));
            // The step then records the dialog and cancels it.
            fileDialogStep(seen)(modal);
        };
        QCOMPARE(click(window->Button2, {look}), QString());

        VERIFY_DIALOG(seen, QFileDialog::AcceptSave, description);
        QCOMPARE(shown, expected);
    }

    void replaceQuestionNamesTheFinalFile_data() {
        // finalName is the file the operation writes for the name x: car 0's name Car 00 gives
        // .cCa, and save all adds .acf.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("finalName");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("save car, no") << "save car..."
                                      << "x.cCa" << QMessageBox::No;
        QTest::newRow("save car, yes") << "save car..."
                                       << "x.cCa" << QMessageBox::Yes;
        QTest::newRow("save all, no") << "save all..."
                                      << "x.acf" << QMessageBox::No;
        QTest::newRow("save all, yes") << "save all..."
                                       << "x.acf" << QMessageBox::Yes;
    }

    void replaceQuestionNamesTheFinalFile() {
        QFETCH(QString, caption);
        QFETCH(QString, finalName);
        QFETCH(QMessageBox::StandardButton, answer);
        GameFolder folder;
        writeGame(knownTable());
        // 300 bytes of 0xEE, unlike any table or record the operation could write.
        const std::vector<std::uint8_t> earlier(300, 0xEE);
        writeFile(finalName.toStdString(), earlier);
        auto window = openWindow();
        // Padding lets the No rows show the field texts unchanged, because nothing was shown
        // again.
        padGearsNumber(*window);
        const QStringList fields = fieldTexts(*window);

        BoxSeen question;
        // x without an extension: the operation adds it and finds the file already there.
        window->nextAnswers.files.emplace_back(toPath(folder.path("x")));
        QCOMPARE(click(buttonCaptioned(*window, caption), {messageBoxStep(question, answer)}), QString());

        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        // The question names the full final path in native separators, not the bare name chosen.
        QVERIFY2(question.text.contains(QDir::toNativeSeparators(folder.path(finalName))), qPrintable(question.text));
        // Only the game and the final file exist, whichever answer was given.
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList({"vnt.exe", finalName}));
        if (answer == QMessageBox::No) {
            QVERIFY(readFile(finalName.toStdString()) == earlier);
            QCOMPARE(fieldTexts(*window), fields);
        } else {
            // Car 0 is the one shown at start-up, so save car writes record 0.
            const CarTable& now = window->carTable();
            QVERIFY(readFile(finalName.toStdString()) ==
                    bytesOf(finalName.endsWith(".acf") ? tableBytes(now) : recordBytes(now, 0)));
        }
    }

    void shortCarFileFailsAndChangesNothing() {
        GameFolder folder;
        writeGame(knownTable());
        // Only the first 100 bytes of a record, so the load must fail.
        writeFile("short.cCa", recordBytes(otherTable(), 0).first(100));
        auto window = openWindow();
        padGearsNumber(*window);
        const CarTable table = window->carTable();
        const QStringList fields = fieldTexts(*window);

        DialogSeen dialog;
        BoxSeen error;
        // The file dialog comes first and the error box second, in that order.
        QCOMPARE(click(window->Button3, {fileDialogStep(dialog, folder.path("short.cCa")), messageBoxStep(error)}),
                 QString());

        VERIFY_DIALOG(dialog, QFileDialog::AcceptOpen, "Car file (*.c*)");
        QCOMPARE(error.text, QString("Read beyond end of file."));
        // The error box carries the program's own caption, unlike the about box's Information.
        QCOMPARE(error.caption, QString("Vantorra Car Editor - v1.0"));
        QCOMPARE(error.icon, QMessageBox::Critical);
        QVERIFY(sameTable(window->carTable(), table));
        QCOMPARE(fieldTexts(*window), fields);
    }

    void readOnlyCarFileIsRefused() {
        // Root would open the file despite its permission bits, so the test reruns itself as
        // another user and that run's result counts.
        if (geteuid() == 0) {
            // A child still running as root means the ids were not switched; failing here stops
            // another rerun.
            QVERIFY2(!qEnvironmentVariableIsSet("VANTORRA_UNPRIVILEGED_CHILD"), "the privileges were not dropped");
            runUnprivileged("readOnlyCarFileIsRefused");
            return;
        }
        GameFolder folder;
        writeGame(knownTable());
        writeFile("locked.cCa", recordBytes(otherTable(), 0));
        // 0444 leaves read permission only, for everyone.
        QCOMPARE(::chmod("locked.cCa", 0444), 0);
        // Checks the precondition directly: opening the file for reading and writing must fail
        // with EACCES.
        const int probe = ::open("locked.cCa", O_RDWR);
        // errno is saved at once, before close could change it.
        const int openError = errno;
        if (probe >= 0) ::close(probe);
        QVERIFY2(probe < 0 && openError == EACCES, "the read-only file can still be opened for writing");
        auto window = openWindow();
        const CarTable table = window->carTable();
        const QStringList fields = fieldTexts(*window);

        DialogSeen dialog;
        BoxSeen error;
        QCOMPARE(click(window->Button3, {fileDialogStep(dialog, folder.path("locked.cCa")), messageBoxStep(error)}),
                 QString());

        VERIFY_DIALOG(dialog, QFileDialog::AcceptOpen, "Car file (*.c*)");
        // The load is refused with the access error and changes nothing.
        QCOMPARE(error.text, QString("File access denied."));
        QVERIFY(sameTable(window->carTable(), table));
        QCOMPARE(fieldTexts(*window), fields);
    }

    void exportWithoutGameShowsNotFound_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("export all") << "export all";
        QTest::newRow("export car") << "export car";
    }

    void exportWithoutGameShowsNotFound() {
        QFETCH(QString, caption);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        // Removed after start-up, so the window has a table but no game to export into.
        QVERIFY(QFile::remove("vnt.exe"));

        BoxSeen error;
        bool enabledWhileShown = false;
        // Recorded while the box is open: both export buttons must already be enabled again.
        const Step answer = [&](QWidget* modal) {
            enabledWhileShown = window->Button5->isEnabled() && window->Button6->isEnabled();
            messageBoxStep(error)(modal);
        };
        QCOMPARE(click(buttonCaptioned(*window, caption), {answer}), QString());

        QCOMPARE(error.text, QString("File not found."));
        QVERIFY(enabledWhileShown);
        QVERIFY(window->Button5->isEnabled() && window->Button6->isEnabled());
        // No file remains at all, neither a backup nor a new game file.
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList());
    }

    void exportButtonsAreDisabledWhileExporting_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("export all") << "export all";
        QTest::newRow("export car") << "export car";
    }

    void exportButtonsAreDisabledWhileExporting() {
        QFETCH(QString, caption);
        GameFolder folder;
        writeGame(knownTable());
        const std::vector<std::uint8_t> game = readFile("vnt.exe");
        auto window = openWindow();
        // Car 0 changed too: only "export all" may write it.
        window->SpinEdit2->setFocus();
        window->SpinEdit2->selectAll();
        // Car 0 is shown at start-up; its horse power becomes 1111.
        QTest::keyClicks(window->SpinEdit2, "1111");
        // Picking car 3 ends the edit of car 0.
        selectCar(*window, 3);
        window->SpinEdit2->setFocus();
        window->SpinEdit2->selectAll();
        // Car 3's horse power becomes 4321.
        QTest::keyClicks(window->SpinEdit2, "4321");
        const CarTable edited = window->carTable();
        QCOMPARE(readField(record(edited, 0), CarField::horsePower), 1111u);
        QCOMPARE(readField(record(edited, 3), CarField::horsePower), 4321u);
        const QStringList fields = fieldTexts(*window);

        // Records every enable or disable of the two buttons with the state after it; returning
        // false lets the event go on as usual.
        struct EnabledChanges : QObject {
            QStringList seen;
            bool eventFilter(QObject* object, QEvent* event) override {
                if (event->type() == QEvent::EnabledChange)
                    seen << object->objectName() + (static_cast<QWidget*>(object)->isEnabled() ? " on" : " off");
                return false;
            }
        } changes;
        // Object names are given here so the filter's record can tell the two buttons apart.
        window->Button5->setObjectName("Button5");
        window->Button6->setObjectName("Button6");
        window->Button5->installEventFilter(&changes);
        window->Button6->installEventFilter(&changes);
        // No modal window is expected during the export.
        QCOMPARE(click(buttonCaptioned(*window, caption)), QString());

        // Both buttons are disabled before the write and enabled after it, in button order.
        QCOMPARE(changes.seen, QStringList({"Button5 off", "Button6 off", "Button5 on", "Button6 on"}));
        // The backup holds the game exactly as it was before the export.
        QVERIFY(readFile("vnt.bak") == game);
        const bool all = caption == "export all";
        std::vector<std::uint8_t> expected = game;
        // export all writes the whole table at CarTableOffset; export car writes only record 3, at
        // CarTableOffset + 3 * CarRecordSize, so car 0's 1111 reaches vnt.exe only through export
        // all.
        const std::size_t at = CarTableOffset + (all ? 0 : 3 * CarRecordSize);
        std::ranges::copy(all ? tableBytes(edited) : recordBytes(edited, 3),
                          expected.begin() + static_cast<std::ptrdiff_t>(at));
        QVERIFY(readFile("vnt.exe") == expected);
        // Exporting does not show the car again.
        QCOMPARE(fieldTexts(*window), fields);
    }

    void tableLoadsShowNewValuesUnderTheStartUpNames_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("file");
        QTest::newRow("set defaults") << "set defaults"
                                      << "vnt_cars.all";
        QTest::newRow("load all") << "load all..."
                                  << "other.acf";
    }

    void tableLoadsShowNewValuesUnderTheStartUpNames() {
        QFETCH(QString, caption);
        QFETCH(QString, file);
        GameFolder folder;
        writeGame(knownTable());
        const CarTable other = otherTable();
        // vnt_cars.all for set defaults, other.acf for load all, both holding otherTable.
        writeFile(file.toStdString(), tableBytes(other));
        auto window = openWindow();
        selectCar(*window, 4);

        const bool chooses = caption == "load all...";
        DialogSeen dialog;
        std::vector<Step> steps;
        // Only load all opens a dialog; set defaults reads its file without one.
        if (chooses) steps.push_back(fileDialogStep(dialog, folder.path(file)));
        QCOMPARE(click(buttonCaptioned(*window, caption), steps), QString());

        if (chooses) VERIFY_DIALOG(dialog, QFileDialog::AcceptOpen, "All cars file (*.acf)");
        QVERIFY(sameTable(window->carTable(), other));
        // Car 4 of otherTable: horse power 304, max RPM 8004, last-gear figure 204, mass 1404.
        QCOMPARE(window->SpinEdit2->text(), QString("304"));
        QCOMPARE(window->SpinEdit3->text(), QString("8004"));
        QCOMPARE(window->SpinEdit7->text(), QString("204"));
        QCOMPARE(window->Edit1->text(), QString("1404"));
        QCOMPARE(window->ListBox1->count(), CarCount);
        // The list keeps the names read at start-up, Car 04, not the loaded table's Other 4.
        QCOMPARE(window->ListBox1->item(4)->text(), QString("Car 04"));
        QCOMPARE(window->ListBox1->item(33)->text(), QString("Car 33"));
    }

    void applyNeedsBothChoices_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("otherCar");
        // An index of -1 leaves a combo box with no current item.
        QTest::newRow("neither") << -1 << -1;
        QTest::newRow("no car") << 0 << -1;
        QTest::newRow("no operation") << -1 << 5;
    }

    void applyNeedsBothChoices() {
        QFETCH(int, operation);
        QFETCH(int, otherCar);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        window->ComboBox2->setCurrentIndex(operation);
        window->ComboBox3->setCurrentIndex(otherCar);
        padGearsNumber(*window);
        const CarTable table = window->carTable();
        const QStringList fields = fieldTexts(*window);

        // Apply without both choices opens no box and changes nothing.
        QCOMPARE(click(window->Button1), QString());

        QVERIFY(sameTable(window->carTable(), table));
        QCOMPARE(fieldTexts(*window), fields);
    }

    void applyWithTheSelectedCarItselfChangesNothing_data() {
        QTest::addColumn<int>("operation");
        QTest::newRow("copy from") << 0;
        QTest::newRow("exchange with") << 1;
    }

    void applyWithTheSelectedCarItselfChangesNothing() {
        QFETCH(int, operation);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        selectCar(*window, 5);
        padGearsNumber(*window);
        const CarTable table = window->carTable();
        window->ComboBox2->setCurrentIndex(operation);
        // The other car is car 5 itself, the selected one.
        window->ComboBox3->setCurrentIndex(5);

        QCOMPARE(click(window->Button1), QString());

        QVERIFY(sameTable(window->carTable(), table));
        // The car is shown again all the same.
        QCOMPARE(window->SpinEdit1->text(), QString("5"));
    }

    void copyGivesTheSelectedCarTheWholeSpec() {
        GameFolder folder;
        const CarTable table = knownTable();
        writeGame(table);
        auto window = openWindow();
        // Operation 0 is copy from; car 0 is selected at start-up.
        window->ComboBox2->setCurrentIndex(0);
        window->ComboBox3->setCurrentIndex(5);

        QCOMPARE(click(window->Button1), QString());

        CarTable expected = table;
        // Only the spec part is copied; the name stays, so the list still reads Car 00.
        record(expected, 0).spec = record(table, 5).spec;
        QVERIFY(sameTable(window->carTable(), expected));
        // Car 0 now shows car 5's values of the known table, 905 and 105.
        QCOMPARE(window->Edit1->text(), QString("905"));
        QCOMPARE(window->SpinEdit2->text(), QString("105"));
        QCOMPARE(window->ListBox1->item(0)->text(), QString("Car 00"));
        QCOMPARE(window->ComboBox2->currentIndex(), 0);
        QCOMPARE(window->ComboBox3->currentIndex(), 5);
    }

    void exchangeTwiceRestores() {
        GameFolder folder;
        const CarTable table = knownTable();
        writeGame(table);
        auto window = openWindow();
        selectCar(*window, 2);
        window->ComboBox2->setCurrentIndex(1);
        window->ComboBox3->setCurrentIndex(7);

        QCOMPARE(click(window->Button1), QString());
        CarTable swapped = table;
        // Only the specs change places; the names keep their cars.
        std::swap(record(swapped, 2).spec, record(swapped, 7).spec);
        QVERIFY(sameTable(window->carTable(), swapped));
        // Car 2 now shows car 7's horse power, 107.
        QCOMPARE(window->SpinEdit2->text(), QString("107"));
        QCOMPARE(window->ListBox1->item(2)->text(), QString("Car 02"));
        QCOMPARE(window->ListBox1->item(7)->text(), QString("Car 07"));

        // The same choices stay in the combo boxes, so a second apply swaps the specs back.
        QCOMPARE(click(window->Button1), QString());
        QVERIFY(sameTable(window->carTable(), table));
        QCOMPARE(window->SpinEdit2->text(), QString("102"));
        QCOMPARE(window->ComboBox2->currentIndex(), 1);
        QCOMPARE(window->ComboBox3->currentIndex(), 7);
    }

    // Each kind of step on car 3 (car 5 the other car where one is named),
    // then car 7 picked: undo and redo restore every byte, show the step's
    // car where it changed one, else the picked car, and make no step.
    void everyKindOfStepIsUndoneAndRedone_data() {
        // ofOneCar tells whether the step changes one car, whose car undo and redo then show, or
        // the whole table, after which the picked car 7 stays shown.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ofOneCar");
        QTest::newRow("field edit") << "horse power" << true;
        QTest::newRow("drive pick") << "drive" << true;
        QTest::newRow("copy") << "copy from 05" << true;
        QTest::newRow("exchange") << "exchange with 05" << true;
        QTest::newRow("load car") << "load car" << true;
        QTest::newRow("load all") << "load all" << false;
        QTest::newRow("set defaults") << "set defaults" << false;
    }

    void everyKindOfStepIsUndoneAndRedone() {
        QFETCH(QString, name);
        QFETCH(bool, ofOneCar);
        GameFolder folder;
        writeGame(knownTable());
        // The complement differs from the known table in every byte, so every kind of step changes
        // car 3.
        const CarTable other = complementTable(knownTable());
        writeFile("other.acf", tableBytes(other));
        writeFile("vnt_cars.all", tableBytes(other));
        // Record 9 of the complement, which load car puts into car 3.
        writeFile("car.cCa", recordBytes(other, 9));
        auto window = openWindow();
        // Car 7's texts are taken first; car 3 then stays selected for the step.
        selectCar(*window, 7);
        const QStringList car7Before = fieldTexts(*window);
        selectCar(*window, 3);
        const QStringList car3Before = fieldTexts(*window);
        const CarTable before = window->carTable();
        // At start there is nothing to undo or redo.
        QVERIFY(!undoAction(*window)->isEnabled() && !redoAction(*window)->isEnabled());

        // The row's data tag chooses which step to make.
        const QString kind = QTest::currentDataTag();
        if (kind == "field edit") {
            // Three keystrokes, one step.
            typeInto(window->SpinEdit2, "350");
            // Tab ends the edit, making the three keystrokes one step.
            QTest::keyClick(window->SpinEdit2, Qt::Key_Tab);
        } else if (kind == "drive pick") {
            window->ComboBox1->setFocus();
            // Up moves the drive choice back one entry, to FWD.
            QTest::keyClick(window->ComboBox1, Qt::Key_Up);
            QCOMPARE(window->ComboBox1->currentText(), QString("FWD"));
        } else if (kind == "copy" || kind == "exchange") {
            window->ComboBox2->setCurrentIndex(kind == "copy" ? 0 : 1);
            window->ComboBox3->setCurrentIndex(5);
            QCOMPARE(click(window->Button1), QString());
        } else if (kind == "load car") {
            // Load car and load all take their files from nextAnswers.
            window->nextAnswers.files.emplace_back(toPath(folder.path("car.cCa")));
            QCOMPARE(click(window->Button3), QString());
        } else if (kind == "load all") {
            window->nextAnswers.files.emplace_back(toPath(folder.path("other.acf")));
            QCOMPARE(click(window->Button7), QString());
        } else {
            QCOMPARE(click(window->Button4), QString());
        }
        QVERIFY(activeAgain(window.get()));
        const CarTable after = window->carTable();
        QVERIFY(!sameTable(after, before));
        const QStringList car3After = fieldTexts(*window);
        // The undo entry is named after the step, as the data column gives.
        QCOMPARE(undoAction(*window)->text(), "Undo " + name);
        // Car 7 is picked before undo, so the checks show whether undo moves the selection.
        selectCar(*window, 7);
        const QStringList car7After = fieldTexts(*window);
        const int shownCar = ofOneCar ? 3 : 7;

        // Ctrl+Z on the list undoes the step.
        QTest::keyClick(window->ListBox1, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(sameTable(window->carTable(), before));
        QCOMPARE(window->ListBox1->currentRow(), shownCar);
        QCOMPARE(fieldTexts(*window), ofOneCar ? car3Before : car7Before);
        // The step was the only one, and picking a car made none, so undo is disabled afterwards.
        QVERIFY(!undoAction(*window)->isEnabled());
        QCOMPARE(undoAction(*window)->text(), QString("Undo"));
        QCOMPARE(redoAction(*window)->text(), "Redo " + name);
        QVERIFY(redoAction(*window)->isEnabled());

        // Ctrl+Y on the list redoes it.
        QTest::keyClick(window->ListBox1, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(sameTable(window->carTable(), after));
        QCOMPARE(window->ListBox1->currentRow(), shownCar);
        QCOMPARE(fieldTexts(*window), ofOneCar ? car3After : car7After);
        QVERIFY(!redoAction(*window)->isEnabled());
        QCOMPARE(undoAction(*window)->text(), "Undo " + name);

        // Undo, then Ctrl+Shift+Z, the other redo key, must bring back the same state.
        QTest::keyClick(window->ListBox1, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(window->ListBox1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(sameTable(window->carTable(), after));
        QVERIFY(!redoAction(*window)->isEnabled());
    }

    // The window's undo, not the line edit's: it takes back the step and
    // leaves the focus where it is; a field edit ends where the car changes.
    void undoInASpinEditTakesBackSteps() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        const CarTable start = window->carTable();
        selectCar(*window, 3);
        // 35 into car 3, then car 7 picked, which ends that edit, then 6 into car 7: two separate
        // steps.
        typeInto(window->SpinEdit2, "35");
        selectCar(*window, 7);
        typeInto(window->SpinEdit2, "6");
        QCOMPARE(readField(record(window->carTable(), 3), CarField::horsePower), 35u);
        QCOMPARE(readField(record(window->carTable(), 7), CarField::horsePower), 6u);

        // Ctrl+Z inside the field reaches the window's undo, not the line edit's own.
        QTest::keyClick(window->SpinEdit2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), window->SpinEdit2);
        QCOMPARE(window->ListBox1->currentRow(), 7);
        // Car 7 back at its known horse power, 107.
        QCOMPARE(window->SpinEdit2->text(), QString("107"));
        QCOMPARE(readField(record(window->carTable(), 3), CarField::horsePower), 35u);
        QCOMPARE(redoAction(*window)->text(), QString("Redo horse power"));

        // The second undo goes back to car 3, the car of that step.
        QTest::keyClick(window->SpinEdit2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), window->SpinEdit2);
        QCOMPARE(window->ListBox1->currentRow(), 3);
        QCOMPARE(window->SpinEdit2->text(), QString("103"));
        QVERIFY(sameTable(window->carTable(), start));
        QVERIFY(!undoAction(*window)->isEnabled());

        // Typing after an undo is a new step and drops what could be redone.
        QTest::keyClicks(window->SpinEdit2, "9");
        // The field shows 103 with the typing continuing after it, so the key gives 1039.
        QCOMPARE(readField(record(window->carTable(), 3), CarField::horsePower), 1039u);
        QVERIFY(!redoAction(*window)->isEnabled());
        // Ctrl+Shift+Z finds nothing to redo and leaves 1039.
        QTest::keyClick(window->SpinEdit2, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(window->SpinEdit2->text(), QString("1039"));
        // One undo takes back the 9 and returns the table to where it started.
        QTest::keyClick(window->SpinEdit2, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(sameTable(window->carTable(), start));
    }

    // With no car to edit there is no step, and the keys must not reach the
    // line edit's own undo either.
    void undoKeysNeverUndoTyping() {
        GameFolder folder;
        BoxSeen startUp;
        // No game in the folder, so the list has no cars.
        auto window = openWindowWithoutGame(startUp);
        QVERIFY(activeAgain(window.get()));
        window->SpinEdit2->setFocus();
        QTest::keyClicks(window->SpinEdit2, "77");
        // The field starts at 0, as creationFieldTexts shows, and the keys are added after it,
        // giving 077.
        QCOMPARE(window->SpinEdit2->text(), QString("077"));
        QVERIFY(!undoAction(*window)->isEnabled());
        // Ctrl+Z finds no step and must not remove the typed 77 either.
        QTest::keyClick(window->SpinEdit2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(window->SpinEdit2->text(), QString("077"));
    }

    // A car is bold while its record differs from what vnt.exe holds as the
    // editor last read or wrote it.
    void changedCarsAreBold() {
        GameFolder folder;
        writeGame(knownTable());
        // The complement as defaults, so set defaults later changes every car.
        writeFile("vnt_cars.all", tableBytes(complementTable(knownTable())));
        auto window = openWindow();
        QCOMPARE(boldCars(*window), QList<int>());

        selectCar(*window, 3);
        typeInto(window->SpinEdit2, "350");
        // Only car 3 differs from vnt.exe.
        QCOMPARE(boldCars(*window), QList<int>({3}));
        // Typed back to the value vnt.exe holds.
        typeInto(window->SpinEdit2, "103");
        QCOMPARE(boldCars(*window), QList<int>());
        // Car 3 to 350, then exchanged with car 5, so both differ from vnt.exe.
        typeInto(window->SpinEdit2, "350");
        window->ComboBox2->setCurrentIndex(1);
        window->ComboBox3->setCurrentIndex(5);
        QCOMPARE(click(window->Button1), QString());
        QCOMPARE(boldCars(*window), QList<int>({3, 5}));

        // Button6, export car, writes car 3, still selected; car 5 stays bold.
        QCOMPARE(click(window->Button6), QString());
        QCOMPARE(boldCars(*window), QList<int>({5}));
        // Car 3 back to its edit, which is not what vnt.exe holds now.
        QTest::keyClick(window->ListBox1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(boldCars(*window), QList<int>({3}));
        // Redo brings back the exchange, so car 5 alone is bold again.
        QTest::keyClick(window->ListBox1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(boldCars(*window), QList<int>({5}));

        // Button5, export all, writes every car, so none is bold.
        QCOMPARE(click(window->Button5), QString());
        QCOMPARE(boldCars(*window), QList<int>());
        // Set defaults loads the complement, so every car differs.
        QCOMPARE(click(window->Button4), QString());
        QCOMPARE(boldCars(*window).size(), CarCount);
        // The entry of the list's context menu.
        QCOMPARE(window->ListBox1->contextMenuPolicy(), Qt::ActionsContextMenu);
        // Triggering the menu entry undoes set defaults as Ctrl+Z would.
        undoAction(*window)->trigger();
        QCOMPARE(boldCars(*window), QList<int>());
    }

    void closingAsksOnlyWhenChangesWouldBeLost_data() {
        // then names what happens after the edit; answer is the reply to the close question,
        // NoButton meaning no question may appear; closes is what close() must return.
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("closes");
        // Nothing edited, so closing asks nothing.
        QTest::newRow("nothing changed") << false << "" << QMessageBox::NoButton << true;
        QTest::newRow("cancel") << true << "" << QMessageBox::Cancel << false;
        QTest::newRow("close without exporting") << true << "" << QMessageBox::Discard << true;
        QTest::newRow("export all") << true << "" << QMessageBox::Save << true;
        QTest::newRow("exported") << true << "export all" << QMessageBox::NoButton << true;
        QTest::newRow("saved all") << true << "save all" << QMessageBox::NoButton << true;
        QTest::newRow("saved all over a file") << true << "save all over a file" << QMessageBox::NoButton << true;
        // Editing after saving all makes a change saved nowhere, so the question comes back.
        QTest::newRow("changed after saving") << true << "save all, edit" << QMessageBox::Cancel << false;
        // An undone edit leaves the table as vnt.exe holds it, so nothing is asked.
        QTest::newRow("changed and undone") << true << "undo" << QMessageBox::NoButton << true;
        // The field is still being edited when the window closes.
        QTest::newRow("export all, max RPM typed beyond its maximum")
            << true << "type 99999 in max RPM" << QMessageBox::Save << true;
    }

    void closingAsksOnlyWhenChangesWouldBeLost() {
        QFETCH(bool, edited);
        QFETCH(QString, then);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, closes);
        GameFolder folder;
        writeGame(knownTable());
        const std::vector<std::uint8_t> game = readFile("vnt.exe");
        auto window = openWindow();
        if (edited) {
            selectCar(*window, 3);
            typeInto(window->SpinEdit2, "350");
        }
        // Button5 is export all.
        if (then == "export all") QCOMPARE(click(window->Button5), QString());
        if (then.startsWith("save all")) {
            // Replacing a file is a save all the same.
            if (then.endsWith("over a file")) {
                // mine.acf exists, so saving all as mine asks to replace it.
                writeFile("mine.acf", std::vector<std::uint8_t>(10));
                // The replace question is answered yes through nextAnswers.
                window->nextAnswers.answers.emplace_back(session::Answer::yes);
            }
            window->nextAnswers.files.emplace_back(toPath(folder.path("mine")));
            QCOMPARE(click(window->Button8), QString());
            // Both queued answers have been used.
            QVERIFY(window->nextAnswers.files.empty() && window->nextAnswers.answers.empty());
            // The saved file holds the whole table.
            QVERIFY(readFile("mine.acf") == bytesOf(window->carTable()));
        }
        // SpinEdit3 is max RPM; 7000 is typed into it after the save.
        if (then.endsWith("edit")) typeInto(window->SpinEdit3, "7000");
        // Ctrl+Z in the spin edit undoes the edit of car 3.
        if (then == "undo") QTest::keyClick(window->SpinEdit2, Qt::Key_Z, Qt::ControlModifier);
        if (then.startsWith("type")) {
            // 99999 is typed into max RPM and left there with the focus.
            typeInto(window->SpinEdit3, "99999");
            QCOMPARE(QApplication::focusWidget(), window->SpinEdit3);
        }
        // What closing writes: the field being edited settled as leaving it would.
        CarTable table = window->carTable();
        // Expected after closing: 99999 in car 3's max RPM settles to 10000, as leaving the field
        // would do.
        if (then.startsWith("type")) writeField(record(table, 3), CarField::maxRpm, 10000);
        // Snapshot for the rows where closing must write nothing.
        const std::vector<std::uint8_t> gameBeforeClosing = readFile("vnt.exe");

        BoxSeen seen;
        bool cancelsByDefault = false;
        const Step answerBox = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            // The question defaults to Cancel for both Enter and Escape, and its Save and Discard
            // buttons read Export all and Close without exporting.
            cancelsByDefault = box->defaultButton() == box->button(QMessageBox::Cancel) &&
                               box->escapeButton() == box->button(QMessageBox::Cancel) &&
                               box->button(QMessageBox::Save)->text() == "&Export all" &&
                               box->button(QMessageBox::Discard)->text() == "Close &without exporting";
            messageBoxStep(seen, answer)(modal);
        };
        std::vector<Step> steps;
        // A NoButton row queues no step, so any box at all counts as unexpected.
        if (answer != QMessageBox::NoButton) steps.push_back(answerBox);
        ModalScript script(steps);
        // close() returns whether the window accepted closing.
        QCOMPARE(window->close(), closes);
        QCOMPARE(script.answered(), steps.size());
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join("; ")));
        QCOMPARE(window->isVisible(), !closes);
        if (answer != QMessageBox::NoButton) {
            QVERIFY(cancelsByDefault);
            QCOMPARE(seen.caption, QString("Vantorra Car Editor - v1.0"));
            QCOMPARE(seen.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            // Only car 3 was edited, so the first line counts 1 car.
            QCOMPARE(seen.text.section('\n', 0, 0), QString("1 car has changes that are not in vnt.exe."));
        }
        QVERIFY(sameTable(window->carTable(), table));
        if (answer == QMessageBox::Save) {
            // On Save, vnt.exe holds the table with the settled field, and vnt.bak the game as
            // first written.
            const std::vector<std::uint8_t> exported = readFile("vnt.exe");
            QVERIFY(std::ranges::equal(std::span(exported).subspan(CarTableOffset, CarTableSize), tableBytes(table)));
            QVERIFY(readFile("vnt.bak") == game);
        } else {
            // Any other answer leaves vnt.exe as it was before closing.
            QVERIFY(readFile("vnt.exe") == gameBeforeClosing);
        }
    }

    // Another program writes vnt.exe after the editor read it: the editor
    // changed car 3 to 350 and car 7 to 444 horse power, vantorra-cars apply
    // car 3 to 999 and car 20 to 777.
    void exportAsksBeforeReplacingAnotherProgramsCars_data() {
        QTest::addColumn<QString>("caption");
        // selected is the car shown while exporting; answers are the replies to the questions in
        // order; question is text the last question must contain.
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<QString>("question");
        // What the next "export all" asks after "export car": the other
        // program's cars that the window never wrote.
        QTest::addColumn<QString>("thenAllAsks");
        using Answers = QList<QMessageBox::StandardButton>;
        const QString car3And20 =
            "2 cars differ from what the editor last read or wrote there: 03 (Car 03), 20 (Car 20).";
        QTest::newRow("export all, cancel") << "export all" << 3 << Answers{QMessageBox::Cancel} << car3And20 << "";
        QTest::newRow("export all, replace") << "export all" << 3 << Answers{QMessageBox::Yes} << car3And20 << "";
        // A third writer while the question is open is caught again.
        QTest::newRow("export all, a third writer")
            << "export all" << 3 << Answers{QMessageBox::Yes, QMessageBox::Yes}
            << "3 cars differ from what the editor last read or wrote there: 03 (Car 03), 20 (Car 20), 25 (Car 25)."
            << "";
        QTest::newRow("export car, cancel") << "export car" << 3 << Answers{QMessageBox::Cancel} << "1 car differs"
                                            << "";
        QTest::newRow("export car, replace")
            << "export car" << 3 << Answers{QMessageBox::Yes}
            << "1 car differs from what the editor last read or wrote there: 03 (Car 03).\nDo you want to replace it?"
            << "1 car differs from what the editor last read or wrote there: 20 (Car 20).";
        // Exporting car 7, which the other program did not write, asks nothing; the next export
        // all then asks about cars 3 and 20.
        QTest::newRow("export car the other left alone") << "export car" << 7 << Answers{} << "" << car3And20;
        // The other program's cars are taken into the window instead.
        QTest::newRow("export all, take theirs") << "export all" << 3 << Answers{QMessageBox::Reset} << car3And20 << "";
        QTest::newRow("export car, take theirs") << "export car" << 3 << Answers{QMessageBox::Reset} << "03 (Car 03)"
                                                 << "";
    }

    void exportAsksBeforeReplacingAnotherProgramsCars() {
        QFETCH(QString, caption);
        QFETCH(int, selected);
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(QString, question);
        QFETCH(QString, thenAllAsks);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        selectCar(*window, 3);
        typeInto(window->SpinEdit2, "350");
        selectCar(*window, 7);
        typeInto(window->SpinEdit2, "444");
        selectCar(*window, selected);
        const CarTable edited = window->carTable();
        // After the window read vnt.exe, the other program sets car 3 to 999 and car 20 to 777.
        QCOMPARE(applyHorsePower({{3, 999}, {20, 777}}), QString());
        const std::vector<std::uint8_t> applied = readFile("vnt.exe");
        // Snapshot of the folder after the other program wrote.
        const auto files = folderFiles();

        std::vector<BoxSeen> seen(answers.size());
        std::vector<Step> steps;
        for (qsizetype i = 0; i < answers.size(); ++i)
            steps.emplace_back([&, i](QWidget* modal) {
                // In the three-writer row, the first step writes car 25 while the question is
                // open, so Yes is followed by a second question naming it too.
                if (i == 0 && answers.size() > 1) QCOMPARE(applyHorsePower({{25, 555}}), QString());
                messageBoxStep(seen[static_cast<std::size_t>(i)], answers[i])(modal);
            });
        QCOMPARE(click(buttonCaptioned(*window, caption), steps), QString());

        // Every question has the same icon, buttons and caption.
        for (const BoxSeen& box : seen) {
            QCOMPARE(box.icon, QMessageBox::Question);
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::Reset | QMessageBox::Cancel);
            QCOMPARE(box.caption, QString("Vantorra Car Editor - v1.0"));
        }
        // The last question must contain the row's text.
        if (!answers.isEmpty()) QVERIFY2(seen.back().text.contains(question), qPrintable(seen.back().text));
        if (answers.contains(QMessageBox::Reset)) {
            // Nothing is written; the named cars become the other program's
            // records in one step, which undo takes back.
            QVERIFY(folderFiles() == files);
            // held is the table as the other program left it.
            const CarTable held = tableOf(std::span(applied).subspan(CarTableOffset, CarTableSize));
            CarTable taken = edited;
            // export all takes cars 3 and 20, export car only the selected car 3.
            const QList<int> named = caption == "export all" ? QList<int>{3, 20} : QList<int>{3};
            for (int car : named) std::ranges::copy(recordBytes(held, car), recordBytes(taken, car).begin());
            QVERIFY(sameTable(window->carTable(), taken));
            // Car 3 is shown and now holds 999.
            QCOMPARE(window->SpinEdit2->text(), QString("999"));
            // Only car 7 stays bold: the taken records match vnt.exe as the editor has now read
            // it.
            QCOMPARE(boldCars(*window), QList<int>{7});
            QCOMPARE(undoAction(*window)->text(), caption == "export all" ? QString("Undo take vnt.exe's cars")
                                                                          : QString("Undo take vnt.exe's car"));
            undoAction(*window)->trigger();
            QVERIFY(sameTable(window->carTable(), edited));
            QCOMPARE(window->SpinEdit2->text(), QString("350"));
            // After undo, cars 3 and 7 hold the window's edits again; with export all, car 20's
            // 120 also differs from the 777 the editor read.
            QCOMPARE(boldCars(*window), caption == "export all" ? QList<int>({3, 7, 20}) : QList<int>({3, 7}));
            return;
        }
        QVERIFY(sameTable(window->carTable(), edited));
        const std::vector<std::uint8_t> game = readFile("vnt.exe");
        // The table in vnt.exe after the export, if one happened.
        const CarTable held = tableOf(std::span(game).subspan(CarTableOffset, CarTableSize));
        // Cancel writes nothing, and both edited cars stay bold.
        if (answers.contains(QMessageBox::Cancel)) {
            QVERIFY(folderFiles() == files);
            QCOMPARE(boldCars(*window), QList<int>({3, 7}));
        } else if (caption == "export all") {
            QVERIFY(sameTable(held, edited));
            QCOMPARE(boldCars(*window), QList<int>());
        } else {
            // The exported car is the editor's; every other record is the other program's.
            CarTable expected = tableOf(std::span(applied).subspan(CarTableOffset, CarTableSize));
            // Only the selected record is the editor's.
            std::ranges::copy(recordBytes(edited, selected), recordBytes(expected, selected).begin());
            QVERIFY(sameTable(held, expected));
            // The backup is the game as the other program left it.
            QVERIFY(readFile("vnt.bak") == applied);
            // Only the car written is the window's: the other program's are
            // neither bold nor replaced by the next export without a question.
            QCOMPARE(boldCars(*window), QList<int>({selected == 3 ? 7 : 3}));
            BoxSeen next;
            // Export all is cancelled at its question, which must name only the other program's
            // cars that export car did not write.
            QCOMPARE(click(window->Button5, {messageBoxStep(next, QMessageBox::Cancel)}), QString());
            QVERIFY2(next.text.contains(thenAllAsks), qPrintable(next.text));
            // The cancelled export all wrote nothing.
            QVERIFY(readFile("vnt.exe") == game);
        }
    }

    // Every operation that writes, replaces or reads the table first settles
    // the field being edited as leaving it would, also when the focus stays
    // in the field (a click by the program, a key). Car 3 is edited; what is
    // written holds the settled value, and what an operation replaced comes
    // back with it on undo.
    void everyOperationSettlesTheFieldBeingEdited_data() {
        QTest::addColumn<QString>("caption");
        // spinEdit numbers the fields from 1: 1 is gears number, 2 horse power, 3 max RPM, as the
        // field column shows.
        QTest::addColumn<int>("spinEdit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("field");
        QTest::addColumn<unsigned>("settled");
        // The file written and where car 3's record stands in it; none for
        // the operations that replace what the table holds.
        QTest::addColumn<QString>("written");
        QTest::addColumn<qsizetype>("recordAt");
        const auto maxRpm = int(CarField::maxRpm);
        // Car 3's record in vnt.exe lies three records after the start of the table.
        const qsizetype inGame = CarTableOffset + 3 * CarRecordSize;
        QTest::newRow("export all") << "export all" << 3 << "99999" << maxRpm << 10000u << "vnt.exe" << inGame;
        // Typed values outside a field's range settle to its limit: 9 gears to 7, -1 horse power
        // to 0, 99999 max RPM to 10000.
        QTest::newRow("export car") << "export car" << 1 << "9" << int(CarField::gearsNumber) << 7u << "vnt.exe"
                                    << inGame;
        QTest::newRow("save all") << "save all..." << 2 << "-1" << int(CarField::horsePower) << 0u << "mine.acf"
                                  << qsizetype(3 * CarRecordSize);
        QTest::newRow("save car") << "save car..." << 3 << "99999" << maxRpm << 10000u << "mine.cCa" << qsizetype(0);
        QTest::newRow("set defaults") << "set defaults" << 3 << "99999" << maxRpm << 10000u << "" << qsizetype(0);
        QTest::newRow("load all") << "load all..." << 3 << "99999" << maxRpm << 10000u << "" << qsizetype(0);
        QTest::newRow("load car") << "load car..." << 3 << "99999" << maxRpm << 10000u << "" << qsizetype(0);
        QTest::newRow("apply") << "apply" << 3 << "99999" << maxRpm << 10000u << "" << qsizetype(0);
    }

    void everyOperationSettlesTheFieldBeingEdited() {
        QFETCH(QString, caption);
        QFETCH(int, spinEdit);
        QFETCH(QString, typed);
        QFETCH(int, field);
        QFETCH(unsigned, settled);
        QFETCH(QString, written);
        QFETCH(qsizetype, recordAt);
        GameFolder folder;
        writeGame(knownTable());
        const CarTable other = complementTable(knownTable());
        writeFile("vnt_cars.all", tableBytes(other));
        writeFile("other.acf", tableBytes(other));
        writeFile("car.cCa", recordBytes(other, 9));
        auto window = openWindow();
        selectCar(*window, 3);
        // Copy from car 5, for the apply row.
        window->ComboBox2->setCurrentIndex(0);
        window->ComboBox3->setCurrentIndex(5);
        // The saves choose mine and get their extension added; load all gets other.acf and load
        // car car.cCa.
        window->nextAnswers.files.emplace_back(toPath(folder.path(caption.startsWith("save") ? "mine"
                                                                  : caption == "load all..." ? "other.acf"
                                                                                             : "car.cCa")));
        const TForm1& w = *window;
        TSpinEdit* edit =
            QList<TSpinEdit*>{w.SpinEdit1, w.SpinEdit2, w.SpinEdit3, w.SpinEdit4, w.SpinEdit5}.value(spinEdit - 1);
        // The typed text is passed as a Latin-1 C string.
        typeInto(edit, typed.toLatin1().constData());

        ModalScript script;
        // click() runs the handler without moving the focus, so the field keeps it while the
        // operation runs.
        buttonCaptioned(*window, caption)->click();
        // The script has no steps, so any modal window counts as unexpected.
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join("; ")));
        QCOMPARE(QApplication::focusWidget(), edit);
        // Operations that replace the table are checked through undo, which must bring back car 3
        // with the settled value, not the typed one.
        if (written.isEmpty()) {
            undoAction(*window)->trigger();
            QCOMPARE(window->ListBox1->currentRow(), 3);
            QCOMPARE(edit->text(), QString::number(settled));
        } else {
            QCOMPARE(edit->text(), QString::number(settled));
            const std::vector<std::uint8_t> file = readFile(QFile::encodeName(written).toStdString());
            QVERIFY(file.size() >= std::size_t(recordAt) + CarRecordSize);
            CarRecord car;
            std::memcpy(&car, file.data() + recordAt, CarRecordSize);
            QCOMPARE(readField(car, CarField(field)), settled);
        }
        // The window's own table holds the settled value too.
        QCOMPARE(readField(record(window->carTable(), 3), CarField(field)), settled);
    }

    // Space on an export button exports again: the focus stays on it.
    void exportKeepsTheFocusOnItsButton_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("export all") << "export all";
        QTest::newRow("export car") << "export car";
    }

    void exportKeepsTheFocusOnItsButton() {
        QFETCH(QString, caption);
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        QPushButton* button = buttonCaptioned(*window, caption);
        // The focus is on the button, so Space activates it.
        button->setFocus(Qt::TabFocusReason);
        for (int press = 0; press < 2; ++press) {
            ModalScript script;
            // Each press exports, and the focus must still be on the button for the next.
            QTest::keyClick(button, Qt::Key_Space);
            QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join("; ")));
            QCOMPARE(QApplication::focusWidget(), button);
        }
        // Nothing was edited, so the backup and the game end up with the same bytes.
        QVERIFY(readFile("vnt.bak") == readFile("vnt.exe"));
    }

    // Shift+F10 opens the car list's context menu, as the Menu key does
    // (which the window system turns into a context menu event itself).
    void shiftF10OpensTheListsMenu() {
        GameFolder folder;
        writeGame(knownTable());
        auto window = openWindow();
        selectCar(*window, 3);
        QList<QAction*> offered;
        // A zero-time timer runs inside the menu's own event loop once Shift+F10 has opened it; it
        // takes the actions and closes the menu so keyClick can return.
        QTimer::singleShot(0, [&] {
            // A failed wait returns from the lambda only; the comparison after the key then
            // reports it.
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), Patience);
            auto* menu = static_cast<QMenu*>(QApplication::activePopupWidget());
            offered = menu->actions();
            menu->close();
        });
        QTest::keyClick(window->ListBox1, Qt::Key_F10, Qt::ShiftModifier);
        // The menu holds exactly the undo and redo entries, in that order.
        QTRY_COMPARE_WITH_TIMEOUT(offered, QList<QAction*>({undoAction(*window), redoAction(*window)}), Patience);
    }

    void emptyListIgnoresOneCarButtons_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("export car") << "export car";
        QTest::newRow("load car") << "load car...";
        QTest::newRow("save car") << "save car...";
        QTest::newRow("apply") << "apply";
    }

    void emptyListIgnoresOneCarButtons() {
        QFETCH(QString, caption);
        GameFolder folder;
        BoxSeen startUp;
        auto window = openWindowWithoutGame(startUp);
        // Start-up showed the not-found box.
        QCOMPARE(startUp.text, QString("File not found."));
        QCOMPARE(window->ListBox1->count(), 0);
        // Everything a one-car operation could use is there by now.
        writeGame(knownTable());
        writeFile("car.cCa", recordBytes(otherTable(), 1));
        // Copy from car 1, for the apply row.
        window->ComboBox2->setCurrentIndex(0);
        window->ComboBox3->setCurrentIndex(1);
        // Snapshot taken with the game and car file in place.
        const auto files = folderFiles();

        QCOMPARE(click(buttonCaptioned(*window, caption)), QString());

        // The table stays all zeros and the fields keep their first texts.
        QVERIFY(sameTable(window->carTable(), CarTable{}));
        QCOMPARE(fieldTexts(*window), creationFieldTexts);
        QVERIFY(folderFiles() == files);
    }

    // The window works in the game's folder it was given: a file dialog (or
    // anything else) that changes the current folder sends nothing elsewhere.
    void theGameFolderStaysWhenTheCurrentFolderChanges() {
        GameFolder folder;
        writeGame(knownTable());
        writeFile("vnt_cars.all", tableBytes(otherTable()));
        // The game folder, remembered before the current directory changes.
        const std::filesystem::path game = std::filesystem::current_path();
        auto window = openWindow();
        // Car 0 is selected at start-up; 350 goes into its horse power.
        typeInto(window->SpinEdit2, "350");
        QVERIFY(QDir::current().mkdir("elsewhere"));
        // The current directory is elsewhere for the rest of the test, and a second game with
        // other cars is written there.
        const CurrentDirectory elsewhere("elsewhere");
        writeGame(otherTable());
        // Snapshot of elsewhere, which must not change.
        const auto untouched = folderFiles();

        // Export all, set defaults, then load car with an empty path answer: each must work in the
        // game folder.
        QCOMPARE(click(window->Button5), QString());
        QCOMPARE(click(window->Button4), QString());
        // An empty path as the load car answer.
        window->nextAnswers.files.emplace_back();
        QCOMPARE(click(window->Button3), QString());

        QVERIFY(folderFiles() == untouched);
        // The game folder's vnt.exe holds the export.
        const std::vector<std::uint8_t> exported = readFile(game / "vnt.exe");
        const CarTable held = tableOf(std::span(exported).subspan(CarTableOffset, CarTableSize));
        // Car 0's 350 was exported into the game folder.
        QCOMPARE(readField(record(held, 0), CarField::horsePower), 350u);
        // The backup lies in the game folder and is large enough to hold the table.
        QVERIFY(readFile(game / "vnt.bak").size() > CarTableEnd);
        // Set defaults read vnt_cars.all from the game folder, which holds otherTable.
        QVERIFY(sameTable(window->carTable(), otherTable()));
        // The load car choice was offered in the game folder.
        QCOMPARE(window->nextAnswers.choices.back().folder, game);
    }

    void emptyListStillRunsWholeTableButtons() {
        GameFolder folder;
        BoxSeen startUp;
        auto window = openWindowWithoutGame(startUp);
        QCOMPARE(startUp.text, QString("File not found."));
        QCOMPARE(window->ListBox1->count(), 0);

        BoxSeen about;
        QCOMPARE(click(window->Button9, {messageBoxStep(about)}), QString());
        QCOMPARE(about.caption, QString("Information"));

        DialogSeen saveDialog;
        QCOMPARE(click(window->Button8, {fileDialogStep(saveDialog, folder.path("mycars"))}), QString());
        VERIFY_DIALOG(saveDialog, QFileDialog::AcceptSave, "All cars file (*.acf)");
        // With no cars, the saved file is CarTableSize zero bytes.
        QVERIFY(readFile("mycars.acf") == std::vector<std::uint8_t>(CarTableSize, 0));

        const CarTable defaults = knownTable();
        writeFile("vnt_cars.all", tableBytes(defaults));
        // Set defaults works without a game and fills the table.
        QCOMPARE(click(window->Button4), QString());
        QVERIFY(sameTable(window->carTable(), defaults));

        // The game turns up after start-up; "export all" writes the table into it.
        writeGame(CarTable{});
        const std::vector<std::uint8_t> game = readFile("vnt.exe");
        QCOMPARE(click(window->Button5), QString());
        QVERIFY(readFile("vnt.bak") == game);
        const std::vector<std::uint8_t> exported = readFile("vnt.exe");
        // The export keeps the game's size and changes only the table's bytes.
        QCOMPARE(exported.size(), game.size());
        QVERIFY(std::ranges::equal(std::span(exported).subspan(CarTableOffset, CarTableSize), tableBytes(defaults)));

        const CarTable other = otherTable();
        writeFile("other.acf", tableBytes(other));
        DialogSeen loadDialog;
        // Load all works with an empty list too.
        QCOMPARE(click(window->Button7, {fileDialogStep(loadDialog, folder.path("other.acf"))}), QString());
        VERIFY_DIALOG(loadDialog, QFileDialog::AcceptOpen, "All cars file (*.acf)");
        QVERIFY(sameTable(window->carTable(), other));

        // The list stays empty and the fields keep their first texts: the cars are listed only
        // from start-up.
        QCOMPARE(window->ListBox1->count(), 0);
        QCOMPARE(fieldTexts(*window), creationFieldTexts);
    }
};

// Creates the QApplication, runs every slot of OperationsTest in order and returns non-zero when a
// test failed.
QTEST_MAIN(OperationsTest)
#include "operations_test.moc"
