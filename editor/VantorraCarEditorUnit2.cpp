#include "editor/VantorraCarEditorUnit2.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <exception>
#include <utility>

#include "cardata/car_export.h"
#include "cardata/car_fields.h"
#include "cardata/car_files.h"
#include "cardata/game_folder.h"
#include "cardata/windows1252.h"
#include "editor/bevel.h"
#include "editor/boxes.h"
#include "editor/controls.h"
#include "editor/spin_edit.h"

using namespace cardata;

const char* const AboutText =
    "Vantorra Car Editor - version 1.2 (English) for patch 5.30\r"
    "\r"
    "Author: Tomas Verrel (tomas.verrel@example.org)\r"
    "\r"
    "Special thanks to:\r"
    "Vantorra Garage Club (https://www.example.org/garage; https://forum.example.net/vantorra)\r"
    "Mira Halloway (mira.halloway@example.net)";

QString errorBoxText(const QString& message) {
    return !message.isEmpty() && message.back() > QChar('.') ? message + '.' : message;
}

namespace {

using controls::dropDownList;
using controls::label;
using controls::memo;
using controls::place;

// A field's edit, ranging over the values the field's control offers.
TSpinEdit* spinEdit(QWidget* parent, QRect geometry, CarField field, std::int32_t value) {
    const CarFieldInfo& info = fieldInfo(field);
    return place<TSpinEdit>(parent, geometry, info.minimum, info.maximum, value);
}

// The field's caption on the window.
QString caption(CarField field) { return QString::fromUtf8(fieldInfo(field).caption); }

// A choice's items: its value names, value 0 first.
QStringList choiceItems(CarField field) {
    QStringList items;
    for (std::string_view name : fieldInfo(field).names) items << QString::fromUtf8(name);
    return items;
}

// Lists the folders and the files whose names match a pattern of our own.
// Qt reads the patterns out of a filter's description, and misreads a
// description whose characters it does not expect (non-ASCII letters,
// parentheses, blanks), so the patterns it hands the folder's model only grey
// entries out here; what is listed and can be picked is decided by `names`.
class FileNameFilter : public QSortFilterProxyModel {
public:
    explicit FileNameFilter(const QRegularExpression& names) : names_(names) {}

    void setSourceModel(QAbstractItemModel* model) override {
        if (auto* files = qobject_cast<QFileSystemModel*>(model)) files->setNameFilterDisables(true);
        QSortFilterProxyModel::setSourceModel(model);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QSortFilterProxyModel::flags(index) | Qt::ItemIsEnabled;
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
        const QModelIndex entry = files->index(row, 0, parent);
        return files->isDir(entry) || names_.match(files->fileName(entry)).hasMatch();
    }

private:
    QRegularExpression names_;
};

QStringList carIndexItems() {
    QStringList items;
    for (int car = 0; car < CarCount; ++car) items << QStringLiteral("%1").arg(car, 2, 10, QChar('0'));
    return items;
}

std::filesystem::path toPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

// The two characters after ".c" in a car file's name come from the game's
// data; a path separator or a control character among them must not change
// where the file goes.
QString carFileExtension(const QString& listText) {
    QString characters = listText.left(2);
    for (QChar& c : characters)
        if (c == '/' || c == '\\' || c.category() == QChar::Other_Control) c = '_';
    return characters;
}

// Names that end in `ending`, exactly as written (letter case included).
QRegularExpression endingIn(const QString& ending) {
    return QRegularExpression(QRegularExpression::escape(ending) + R"(\z)");
}

// Disables both export buttons for the life of an export, also one that
// fails. Disabling the pressed button moves the focus on; it comes back
// afterwards, so that Space presses the same button again.
class ExportButtonsDisabled {
public:
    ExportButtonsDisabled(QPushButton* all, QPushButton* car) : all_(all), car_(car) {
        all_->setEnabled(false);
        car_->setEnabled(false);
    }
    ~ExportButtonsDisabled() {
        all_->setEnabled(true);
        car_->setEnabled(true);
        if (focused_) focused_->setFocus(Qt::OtherFocusReason);
    }
    ExportButtonsDisabled(const ExportButtonsDisabled&) = delete;
    ExportButtonsDisabled& operator=(const ExportButtonsDisabled&) = delete;

private:
    QPushButton* all_;
    QPushButton* car_;
    QPointer<QWidget> focused_ = QApplication::focusWidget();
};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    hideDecorationFromScreenReaders();
    setWindowTitle(WindowCaption);
    // Every control inherits this font. It is narrow enough for each caption
    // to fit the room the layout gives it.
    QFont font("Liberation Sans Narrow");
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(593, 337);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    GroupBox1 = place<QGroupBox>(this, {8, 8, 169, 265}, "Cars");
    ListBox1 = place<QListWidget>(GroupBox1, {8, 16, 153, 241});
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    GroupBox2 = place<QGroupBox>(this, {184, 8, 401, 265}, "Gears Editor");
    SpinEdit1 = spinEdit(GroupBox2, {88, 40, 57, 22}, CarField::gearsNumber, 6);
    SpinEdit2 = spinEdit(GroupBox2, {224, 16, 65, 22}, CarField::horsePower, 0);
    SpinEdit3 = spinEdit(GroupBox2, {224, 40, 65, 22}, CarField::maxRpm, 0);
    SpinEdit4 = spinEdit(GroupBox2, {176, 88, 57, 22}, CarField::firstGearAccelShort, 0);
    SpinEdit5 = spinEdit(GroupBox2, {176, 112, 57, 22}, CarField::lastGearAccelShort, 0);
    SpinEdit6 = spinEdit(GroupBox2, {176, 144, 57, 22}, CarField::firstGearAccelLong, 0);
    SpinEdit7 = spinEdit(GroupBox2, {176, 168, 57, 22}, CarField::lastGearAccelLong, 0);
    ComboBox1 = dropDownList(GroupBox2, {88, 16, 57, 22}, choiceItems(CarField::drive));
    Label1 = label(GroupBox2, {8, 20, 26, 13}, caption(CarField::drive));
    Label2 = label(GroupBox2, {8, 44, 67, 13}, caption(CarField::gearsNumber));
    Label3 = label(GroupBox2, {160, 20, 61, 13}, caption(CarField::horsePower));
    Label4 = label(GroupBox2, {160, 44, 49, 13}, caption(CarField::maxRpm));
    Label5 = label(GroupBox2, {8, 92, 163, 13}, caption(CarField::firstGearAccelShort));
    Label6 = label(GroupBox2, {8, 116, 165, 13}, caption(CarField::lastGearAccelShort));
    Label10 = label(GroupBox2, {8, 148, 160, 13}, caption(CarField::firstGearAccelLong));
    Label11 = label(GroupBox2, {8, 172, 162, 13}, caption(CarField::lastGearAccelLong));
    Label12 = label(GroupBox2, {248, 92, 44, 13}, "car base:");
    Bevel1 = place<TBevel>(GroupBox2, {8, 200, 225, 9}, TBevel::Shape::topLine);
    ComboBox2 = dropDownList(GroupBox2, {296, 88, 97, 22}, {"copy from...", "exchange with..."});
    Label13 = label(GroupBox2, {248, 116, 35, 13}, "source:");
    ComboBox3 = dropDownList(GroupBox2, {296, 112, 73, 22}, carIndexItems());
    Button1 = place<QPushButton>(GroupBox2, {248, 144, 145, 25}, "apply");

    GroupBox3 = place<QGroupBox>(this, {8, 280, 577, 49}, "Operations");
    Button2 = place<QPushButton>(GroupBox3, {376, 16, 57, 25}, "save car...");
    Button3 = place<QPushButton>(GroupBox3, {240, 16, 57, 25}, "load car...");
    Button4 = place<QPushButton>(GroupBox3, {8, 16, 81, 25}, "set defaults");
    Button5 = place<QPushButton>(GroupBox3, {168, 16, 57, 25}, "export all");

    Bevel2 = place<TBevel>(GroupBox2, {152, 16, 2, 50}, TBevel::Shape::box);
    Bevel3 = place<TBevel>(GroupBox2, {296, 16, 2, 50}, TBevel::Shape::box);
    Bevel4 = place<TBevel>(GroupBox2, {8, 72, 385, 2}, TBevel::Shape::box);
    Label15 = label(GroupBox2, {304, 20, 27, 13}, caption(CarField::mass));
    Edit1 = place<QLineEdit>(GroupBox2, {304, 40, 89, 21});
    Edit1->setEnabled(false);
    Bevel5 = place<TBevel>(GroupBox2, {240, 80, 2, 177}, TBevel::Shape::box);
    Bevel6 = place<TBevel>(GroupBox2, {248, 176, 145, 2}, TBevel::Shape::box);
    // The label without a name: it stands beneath Memo1 and shows nothing.
    place<QLabel>(GroupBox2, {152, 224, 3, 13})->lower();
    Memo1 = memo(GroupBox2, {8, 208, 225, 49}, "Interpolate:\n1 - fast acceleration;\n255 - slow acceleration.");
    Memo2 = memo(GroupBox2, {248, 184, 145, 73},
                 "This section allows to \ncopy or to change car \nspecifications. Example: \nNissan Micra exchange "
                 "\nwith 05 (Peugeot 106).");
    Button6 = place<QPushButton>(GroupBox3, {104, 16, 57, 25}, "export car");
    Button7 = place<QPushButton>(GroupBox3, {304, 16, 57, 25}, "load all...");
    Button8 = place<QPushButton>(GroupBox3, {440, 16, 57, 25}, "save all...");
    Button9 = place<QPushButton>(GroupBox3, {512, 16, 57, 25}, "about");
    Bevel7 = place<TBevel>(GroupBox3, {504, 16, 10, 26}, TBevel::Shape::leftLine);
    Bevel8 = place<TBevel>(GroupBox3, {368, 16, 10, 26}, TBevel::Shape::leftLine);
    Bevel9 = place<TBevel>(GroupBox3, {232, 16, 9, 26}, TBevel::Shape::leftLine);
    Bevel10 = place<TBevel>(GroupBox3, {96, 16, 9, 26}, TBevel::Shape::leftLine);

    QPalette disabledColours = Edit1->palette();
    disabledColours.setColor(QPalette::Base, disabledColours.color(QPalette::Window));
    Edit1->setPalette(disabledColours);

    const QList<QWidget*> tabOrder = {ListBox1,  ComboBox1, SpinEdit1, SpinEdit2, SpinEdit3, SpinEdit4,
                                      SpinEdit5, SpinEdit6, SpinEdit7, ComboBox2, ComboBox3, Button1,
                                      Memo1,     Memo2,     Button4,   Button6,   Button5,   Button3,
                                      Button7,   Button2,   Button8,   Button9};
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    fieldControls_ = {
        {ComboBox1, Label1, CarField::drive, &TForm1::ComboBox1Change},
        {SpinEdit1, Label2, CarField::gearsNumber, &TForm1::SpinEdit1Change},
        {SpinEdit2, Label3, CarField::horsePower, &TForm1::SpinEdit2Change},
        {SpinEdit3, Label4, CarField::maxRpm, &TForm1::SpinEdit3Change},
        {SpinEdit4, Label5, CarField::firstGearAccelShort, &TForm1::SpinEdit4Change},
        {SpinEdit5, Label6, CarField::lastGearAccelShort, &TForm1::SpinEdit5Change},
        {SpinEdit6, Label10, CarField::firstGearAccelLong, &TForm1::SpinEdit6Change},
        {SpinEdit7, Label11, CarField::lastGearAccelLong, &TForm1::SpinEdit7Change},
        {Edit1, Label15, CarField::mass, nullptr},
    };
    nameForScreenReaders();

    // The list reports only the user's choices: focusing it may make its
    // first row current, but selects nothing.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(ListBox1); });
    for (const FieldControl& edit : fieldControls_) {
        if (auto* spinEdit = qobject_cast<TSpinEdit*>(edit.control)) {
            connect(spinEdit, &TSpinEdit::changed, this, edit.changed);
        } else if (auto* choice = qobject_cast<QComboBox*>(edit.control)) {
            // activated, unlike currentIndexChanged, comes only from the user.
            connect(choice, &QComboBox::activated, this,
                    [this, choice, changed = edit.changed] { (this->*changed)(choice); });
        }
    }
    const std::pair<QPushButton*, void (TForm1::*)(QObject*)> clicks[] = {
        {Button1, &TForm1::Button1Click}, {Button2, &TForm1::Button2Click}, {Button3, &TForm1::Button3Click},
        {Button4, &TForm1::Button4Click}, {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click}, {Button8, &TForm1::Button8Click}, {Button9, &TForm1::Button9Click},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this,
                [this, button = button, handler = handler] { (this->*handler)(button); });
    addUndoActions();
}

// Screen readers name each input after the label beside it, without its
// colon; the car list after its group, and each memo after what it explains.
// A drop-down list is named after its chosen item on Linux: it is labelled by
// its label, its buddy. Nothing of this is shown.
void TForm1::nameForScreenReaders() {
    std::vector<std::pair<QWidget*, QLabel*>> labelled = {{ComboBox2, Label12}, {ComboBox3, Label13}};
    for (const FieldControl& edit : fieldControls_) labelled.emplace_back(edit.control, edit.label);
    for (auto [control, label] : labelled) {
        control->setAccessibleName(label->text().chopped(1));
        label->setBuddy(control);
    }
    ListBox1->setAccessibleName(GroupBox1->title());
    Memo1->setAccessibleName("How the gear accelerations count");
    Memo2->setAccessibleName("What copy and exchange do");
}

void TForm1::addUndoActions() {
    undoAction_ = new QAction("Undo", this);
    undoAction_->setShortcuts(undoKeys());
    undoAction_->setEnabled(false);
    connect(undoAction_, &QAction::triggered, this, &TForm1::undoStep);
    redoAction_ = new QAction("Redo", this);
    redoAction_->setShortcuts(redoKeys());
    redoAction_->setEnabled(false);
    connect(redoAction_, &QAction::triggered, this, &TForm1::redoStep);
    // The shortcuts of the list's actions work wherever the focus is in the window.
    ListBox1->addActions({undoAction_, redoAction_});
    ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Shift+F10 opens the list's menu as the Menu key does, under the current entry.
    auto* menuKey =
        new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), ListBox1, nullptr, nullptr, Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QRect entry = ListBox1->visualItemRect(ListBox1->currentItem());
        const QPoint at = ListBox1->viewport()->mapTo(ListBox1, entry.isValid() ? entry.center() : QPoint());
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, ListBox1->mapToGlobal(at));
        QApplication::sendEvent(ListBox1, &menu);
    });
    for (const FieldControl& edit : fieldControls_)
        if (auto* spinEdit = qobject_cast<TSpinEdit*>(edit.control)) {
            spinEdit->setUndoActions(undoAction_, redoAction_);
            connect(spinEdit, &TSpinEdit::left, this, [this] { session_.endEdit(); });
        }
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        FormActivate(this);
    }
    return handled;
}

template <typename Work>
void TForm1::guarded(Work&& work) {
    try {
        work();
    } catch (const std::exception& failure) {
        MessageBox box(QMessageBox::Critical, ApplicationTitle, errorBoxText(QString::fromUtf8(failure.what())),
                       QMessageBox::Ok, this);
        box.exec();
    }
}

void TForm1::FormActivate(QObject*) {
    CarTable table{};
    bool complete = false;
    guarded([&] {
        loadCarTable(table, *this, std::filesystem::current_path());
        complete = true;
    });
    // What was read, also when the load failed part way.
    session_.loaded(table, ListBox1->count());
    if (complete) ShowCar(1);
    tableChanged();
}

void TForm1::carBegins(int) {
    auto* entry = new QListWidgetItem(ListBox1);
    entry->setSizeHint({ListBox1->viewport()->width(), 13});
}

void TForm1::nameByte(int carIndex, int, std::uint8_t value) {
    if (value == 0) return;
    QListWidgetItem* entry = ListBox1->item(carIndex);
    const char32_t character = windows1252Character(value);
    entry->setText(entry->text() + QString::fromUcs4(&character, 1));
}

std::optional<int> TForm1::selectedCar() const {
    if (ListBox1->count() == 0) return std::nullopt;
    return std::max(ListBox1->currentRow(), 0);
}

void TForm1::showSelectedCar() {
    if (const std::optional<int> car = selectedCar()) ShowCar(static_cast<std::uint8_t>(*car + 1));
}

// Shows the stored values, clamped into each control's range, without writing
// anything: merely looking at a car must not change what a later export writes.
void TForm1::ShowCar(std::uint8_t carNumber) {
    const CarRecord& car = record(session_.table(), carNumber - 1);
    for (const FieldControl& shown : fieldControls_) {
        const unsigned value = readField(car, shown.field);
        if (auto* spinEdit = qobject_cast<TSpinEdit*>(shown.control)) {
            const QSignalBlocker quiet(spinEdit);
            spinEdit->setValue(value);
        } else if (auto* choice = qobject_cast<QComboBox*>(shown.control)) {
            // A value without a name shows no choice.
            choice->setCurrentIndex(value < static_cast<unsigned>(choice->count()) ? static_cast<int>(value) : -1);
        } else {
            static_cast<QLineEdit*>(shown.control)->setText(QString::number(value));
        }
    }
}

void TForm1::ListBox1Click(QObject*) {
    session_.endEdit();
    showSelectedCar();
}

void TForm1::storeField(QWidget* control) {
    const std::optional<int> car = selectedCar();
    if (!car) return;
    const CarField field = std::ranges::find(fieldControls_, control, &FieldControl::control)->field;
    // The edits of a spin edit are one step until the focus leaves it.
    if (auto* spinEdit = qobject_cast<TSpinEdit*>(control))
        session_.editField(*car, field, spinEdit->value());
    else
        session_.pickField(*car, field, static_cast<QComboBox*>(control)->currentIndex());
    tableChanged();
}

void TForm1::settleField() {
    for (const FieldControl& edit : fieldControls_)
        if (auto* spinEdit = qobject_cast<TSpinEdit*>(edit.control)) spinEdit->settle();
    session_.endEdit();
}

void TForm1::recordStep(const QString& name, std::optional<int> car, const std::function<void(CarTable&)>& change) {
    session_.change(name.toStdString(), car, change);
    tableChanged();
    showSelectedCar();
}

void TForm1::undoStep() {
    settleField();
    if (const session::TableHistory::Step* step = session_.undo()) restore(*step);
}

void TForm1::redoStep() {
    settleField();
    if (const session::TableHistory::Step* step = session_.redo()) restore(*step);
}

void TForm1::restore(const session::TableHistory::Step& step) {
    if (step.car) ListBox1->setCurrentRow(*step.car);
    showSelectedCar();
    tableChanged();
}

void TForm1::tableChanged() {
    QFont bold = ListBox1->font();
    bold.setBold(true);
    for (int car = 0; car < ListBox1->count(); ++car) {
        QListWidgetItem* entry = ListBox1->item(car);
        const bool changed = session_.changed(car);
        if (entry->font().bold() == changed) continue;
        entry->setData(Qt::FontRole, changed ? QVariant(bold) : QVariant());
        // What the bold type shows, for screen readers.
        entry->setData(Qt::AccessibleDescriptionRole, changed ? QVariant("changed") : QVariant());
    }
    const session::TableHistory::Step* undo = session_.nextUndo();
    undoAction_->setText(undo ? "Undo " + QString::fromStdString(undo->name) : "Undo");
    undoAction_->setEnabled(undo != nullptr);
    const session::TableHistory::Step* redo = session_.nextRedo();
    redoAction_->setText(redo ? "Redo " + QString::fromStdString(redo->name) : "Redo");
    redoAction_->setEnabled(redo != nullptr);
}

void TForm1::closeEvent(QCloseEvent* event) {
    settleField();
    const std::optional<std::string> text = session_.closeQuestion();
    if (!text) return;
    MessageBox question(QMessageBox::Question, ApplicationTitle, QString::fromStdString(*text),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    question.button(QMessageBox::Save)->setText("&Export all");
    question.button(QMessageBox::Discard)->setText("Close &without exporting");
    question.setDefaultButton(QMessageBox::Cancel);
    question.setEscapeButton(QMessageBox::Cancel);
    const int answer = ask(question);
    if (answer == QMessageBox::Discard || (answer == QMessageBox::Save && exportAll())) return;
    event->ignore();
}

void TForm1::ComboBox1Change(QObject*) { storeField(ComboBox1); }
void TForm1::SpinEdit1Change(QObject*) { storeField(SpinEdit1); }
void TForm1::SpinEdit2Change(QObject*) { storeField(SpinEdit2); }
void TForm1::SpinEdit3Change(QObject*) { storeField(SpinEdit3); }
void TForm1::SpinEdit4Change(QObject*) { storeField(SpinEdit4); }
void TForm1::SpinEdit5Change(QObject*) { storeField(SpinEdit5); }
void TForm1::SpinEdit6Change(QObject*) { storeField(SpinEdit6); }
void TForm1::SpinEdit7Change(QObject*) { storeField(SpinEdit7); }

void TForm1::Button1Click(QObject*) {
    settleField();
    const std::optional<int> car = selectedCar();
    const int operation = ComboBox2->currentIndex();
    const int other = ComboBox3->currentIndex();
    if (!car || operation < 0 || other < 0) return;
    // "copy from 05", "exchange with 05"
    const QString name = ComboBox2->currentText().chopped(3) + ' ' + ComboBox3->currentText();
    recordStep(name, *car, [&](CarTable& table) {
        if (operation == 0)
            copySpec(table, other, *car);
        else
            exchangeSpec(table, *car, other);
    });
}

QString TForm1::chooseFile(QFileDialog::AcceptMode mode, const FileFilter& filter) {
    if (!nextAnswers.files.isEmpty()) return nextAnswers.files.takeFirst();
    // A new dialog for every use, deleted when it closes: it opens with an
    // empty name, and nothing of it (such as the name field's list of
    // matching names) stays on the screen afterwards.
    FileDialog dialog(this);
    dialog.setObjectName(mode == QFileDialog::AcceptOpen ? "OpenDialog1" : "SaveDialog1");
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The program asks about replacing the final file itself, with its extension.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FileNameFilter(filter.names));
    // setNameFilter() would split a description at ";;".
    dialog.setNameFilters({filter.description});
    dialog.setDirectory(QDir::currentPath());
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

int TForm1::ask(QMessageBox& question) {
    if (!nextAnswers.buttons.isEmpty()) return nextAnswers.buttons.takeFirst();
    return question.exec();
}

bool TForm1::mayWrite(const QString& fileName) {
    if (!QFileInfo(fileName).exists()) return true;
    MessageBox question(
        QMessageBox::Question, ApplicationTitle,
        QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(fileName)),
        QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    return ask(question) == QMessageBox::Yes;
}

void TForm1::Button2Click(QObject*) {
    settleField();
    guarded([this] {
        const std::optional<int> car = selectedCar();
        if (!car) return;
        const QString extension = carFileExtension(ListBox1->item(*car)->text());
        const QString chosen =
            chooseFile(QFileDialog::AcceptSave, {"Car file (*.c" + extension + ")", endingIn(".c" + extension)});
        if (chosen.isEmpty()) return;
        const QString fileName = chosen + ".c" + extension;
        if (!mayWrite(fileName)) return;
        saveCarFile(session_.table(), *car, toPath(fileName));
    });
}

void TForm1::Button3Click(QObject*) {
    settleField();
    guarded([this] {
        const std::optional<int> car = selectedCar();
        if (!car) return;
        // *.c*: every name that holds ".c".
        const QString fileName = chooseFile(QFileDialog::AcceptOpen, {"Car file (*.c*)", QRegularExpression(R"(\.c)")});
        if (fileName.isEmpty()) return;
        recordStep("load car", *car, [&](CarTable& table) { loadCarFile(table, *car, toPath(fileName)); });
    });
}

void TForm1::Button4Click(QObject*) {
    settleField();
    guarded([this] {
        recordStep("set defaults", std::nullopt,
                   [](CarTable& table) { loadDefaults(table, std::filesystem::current_path()); });
    });
}

void TForm1::Button5Click(QObject*) { exportAll(); }

bool TForm1::exportAll() {
    settleField();
    bool written = false;
    guarded([&] {
        const ExportButtonsDisabled duringExport(Button5, Button6);
        written = session_.exportAll(
            [this](const CarTable& expected) {
                return exportAllCars(session_.table(), expected,
                                     findAsWindowsDoes(std::filesystem::current_path() / "vnt.exe"));
            },
            [this](const std::string& question) { return mayReplace(question); });
        tableChanged();
    });
    return written;
}

bool TForm1::mayReplace(const std::string& text) {
    MessageBox question(QMessageBox::Question, ApplicationTitle, QString::fromStdString(text),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
    question.button(QMessageBox::Yes)->setText("&Replace");
    question.setDefaultButton(QMessageBox::Cancel);
    question.setEscapeButton(QMessageBox::Cancel);
    return ask(question) == QMessageBox::Yes;
}

void TForm1::Button6Click(QObject*) {
    settleField();
    guarded([this] {
        const std::optional<int> car = selectedCar();
        if (!car) return;
        const ExportButtonsDisabled duringExport(Button5, Button6);
        session_.exportCar(
            *car,
            [this, car](const CarTable& expected) {
                return exportCar(session_.table(), *car, expected,
                                 findAsWindowsDoes(std::filesystem::current_path() / "vnt.exe"));
            },
            [this](const std::string& question) { return mayReplace(question); });
        tableChanged();
    });
}

void TForm1::Button7Click(QObject*) {
    settleField();
    guarded([this] {
        const QString fileName = chooseFile(QFileDialog::AcceptOpen, {"All cars file (*.acf)", endingIn(".acf")});
        if (fileName.isEmpty()) return;
        recordStep("load all", std::nullopt, [&](CarTable& table) { loadAllCarsFile(table, toPath(fileName)); });
    });
}

void TForm1::Button8Click(QObject*) {
    settleField();
    guarded([this] {
        const QString chosen = chooseFile(QFileDialog::AcceptSave, {"All cars file (*.acf)", endingIn(".acf")});
        if (chosen.isEmpty()) return;
        const QString fileName = chosen + ".acf";
        if (!mayWrite(fileName)) return;
        saveAllCarsFile(session_.table(), toPath(fileName));
        session_.savedAll();
        showSelectedCar();
    });
}

void TForm1::Button9Click(QObject*) {
    // Centred on the screen, so it has no parent; it is still modal to the
    // whole program.
    // Its lines break only at the carriage returns, never inside a line.
    const QString lines = QString(AboutText).replace('\r', '\n').toHtmlEscaped();
    MessageBox about(QMessageBox::Information, "Information", "<p style=\"white-space:pre\">" + lines + "</p>",
                     QMessageBox::Ok);
    about.setTextFormat(Qt::RichText);
    about.exec();
}
