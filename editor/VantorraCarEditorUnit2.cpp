/*
 * Builds the editor's main window and ties it to a session object that holds the cars and the edit
 * state. The constructor places each control at a fixed pixel position, sets the tab order,
 * records in fieldControls_ which control and label show which car field, and connects the
 * player's actions to handlers. Each handler passes its work to perform, which runs one session
 * operation and then refresh, so after every operation the window shows what the session holds.
 * refreshing_ keeps the selection changes refresh makes from being taken for the player's clicks;
 * ask and chooseFile refresh before questions_ opens a dialog.
 */
#include "editor/VantorraCarEditorUnit2.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <utility>

#include "editor/bevel.h"
#include "editor/controls.h"
#include "editor/spin_edit.h"
#include "session/texts.h"

using namespace cardata;
namespace captions = session::captions;

namespace {

using controls::dropDownList;
using controls::label;
using controls::memo;
using controls::place;

// Converts using the view's size, so the text need not end in a null character.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

template <std::size_t Count>
QStringList texts(const std::array<std::string_view, Count>& items) {
    QStringList list;
    for (std::string_view item : items) list << text(item);
    return list;
}

// A memo's lines, one a line.
template <std::size_t Count>
QString lines(const std::array<std::string_view, Count>& items) {
    return texts(items).join('\n');
}

// A field's edit, ranging over the values the field's control offers.
TSpinEdit* spinEdit(QWidget* parent, QRect geometry, CarField field, std::int32_t value) {
    const CarFieldInfo& info = fieldInfo(field);
    // The edit's range is the field's minimum and maximum from fieldInfo.
    return place<TSpinEdit>(parent, geometry, session::NumberRange{info.minimum, info.maximum}, value);
}

// The field's caption on the window.
QString fieldCaption(CarField field) { return text(session::fieldCaption(field)); }

// A choice's items: its value names, value 0 first.
QStringList choiceItems(CarField field) {
    QStringList items;
    // Item index equals value, so a combo's currentIndex is the field's value; ComboBox1Change and
    // refresh both rely on that.
    for (std::string_view name : fieldInfo(field).names) items << text(name);
    return items;
}

QStringList carIndexItems() {
    QStringList items;
    // One item per car index from 0 to CarCount - 1, so ComboBox3's index is a car index.
    for (int car = 0; car < CarCount; ++car) items << text(session::carNumberText(car));
    return items;
}

}  // namespace

TForm1::TForm1(const std::filesystem::path& gameFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      session_(gameFolder, *this) {
    hideDecorationFromScreenReaders();
    controls::nameDropDownListsForScreenReaders();
    setWindowTitle(text(session::WindowCaption));
    // Every control inherits this font. It is narrow enough for each caption
    // to fit the room the layout gives it.
    QFont font("Liberation Sans Narrow");
    font.setPixelSize(11);
    setFont(font);
    // Fixed size, centred on the free area of the primary screen when there is one.
    setFixedSize(593, 337);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    GroupBox1 = place<QGroupBox>(this, {8, 8, 169, 265}, text(captions::cars));
    ListBox1 = place<QListWidget>(GroupBox1, {8, 16, 153, 241});
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    GroupBox2 = place<QGroupBox>(this, {184, 8, 401, 265}, text(captions::gearsEditor));
    // These starting values last only until the first refresh, which shows the session's text in
    // every field control.
    SpinEdit1 = spinEdit(GroupBox2, {88, 40, 57, 22}, CarField::gearsNumber, 6);
    SpinEdit2 = spinEdit(GroupBox2, {224, 16, 65, 22}, CarField::horsePower, 0);
    SpinEdit3 = spinEdit(GroupBox2, {224, 40, 65, 22}, CarField::maxRpm, 0);
    SpinEdit4 = spinEdit(GroupBox2, {176, 88, 57, 22}, CarField::firstGearAccelShort, 0);
    SpinEdit5 = spinEdit(GroupBox2, {176, 112, 57, 22}, CarField::lastGearAccelShort, 0);
    SpinEdit6 = spinEdit(GroupBox2, {176, 144, 57, 22}, CarField::firstGearAccelLong, 0);
    SpinEdit7 = spinEdit(GroupBox2, {176, 168, 57, 22}, CarField::lastGearAccelLong, 0);
    ComboBox1 = dropDownList(GroupBox2, {88, 16, 57, 22}, choiceItems(CarField::drive));
    Label1 = label(GroupBox2, {8, 20, 26, 13}, fieldCaption(CarField::drive));
    Label2 = label(GroupBox2, {8, 44, 67, 13}, fieldCaption(CarField::gearsNumber));
    Label3 = label(GroupBox2, {160, 20, 61, 13}, fieldCaption(CarField::horsePower));
    Label4 = label(GroupBox2, {160, 44, 49, 13}, fieldCaption(CarField::maxRpm));
    Label5 = label(GroupBox2, {8, 92, 163, 13}, fieldCaption(CarField::firstGearAccelShort));
    Label6 = label(GroupBox2, {8, 116, 165, 13}, fieldCaption(CarField::lastGearAccelShort));
    Label10 = label(GroupBox2, {8, 148, 160, 13}, fieldCaption(CarField::firstGearAccelLong));
    Label11 = label(GroupBox2, {8, 172, 162, 13}, fieldCaption(CarField::lastGearAccelLong));
    Label12 = label(GroupBox2, {248, 92, 44, 13}, text(captions::carBase));
    Bevel1 = place<TBevel>(GroupBox2, {8, 200, 225, 9}, TBevel::Shape::topLine);
    ComboBox2 = dropDownList(GroupBox2, {296, 88, 97, 22}, texts(captions::panelOperations));
    Label13 = label(GroupBox2, {248, 116, 35, 13}, text(captions::source));
    ComboBox3 = dropDownList(GroupBox2, {296, 112, 73, 22}, carIndexItems());
    Button1 = place<QPushButton>(GroupBox2, {248, 144, 145, 25}, text(captions::apply));

    GroupBox3 = place<QGroupBox>(this, {8, 280, 577, 49}, text(captions::operations));
    Button2 = place<QPushButton>(GroupBox3, {376, 16, 57, 25}, text(captions::saveCar));
    Button3 = place<QPushButton>(GroupBox3, {240, 16, 57, 25}, text(captions::loadCar));
    Button4 = place<QPushButton>(GroupBox3, {8, 16, 81, 25}, text(captions::setDefaults));
    Button5 = place<QPushButton>(GroupBox3, {168, 16, 57, 25}, text(captions::exportAll));

    Bevel2 = place<TBevel>(GroupBox2, {152, 16, 2, 50}, TBevel::Shape::box);
    Bevel3 = place<TBevel>(GroupBox2, {296, 16, 2, 50}, TBevel::Shape::box);
    Bevel4 = place<TBevel>(GroupBox2, {8, 72, 385, 2}, TBevel::Shape::box);
    Label15 = label(GroupBox2, {304, 20, 27, 13}, fieldCaption(CarField::mass));
    Edit1 = place<QLineEdit>(GroupBox2, {304, 40, 89, 21});
    Edit1->setEnabled(false);
    Bevel5 = place<TBevel>(GroupBox2, {240, 80, 2, 177}, TBevel::Shape::box);
    Bevel6 = place<TBevel>(GroupBox2, {248, 176, 145, 2}, TBevel::Shape::box);
    // The label without a name: it stands beneath Memo1 and shows nothing.
    place<QLabel>(GroupBox2, {152, 224, 3, 13})->lower();
    Memo1 = memo(GroupBox2, {8, 208, 225, 49}, lines(captions::memo1));
    Memo2 = memo(GroupBox2, {248, 184, 145, 73}, lines(captions::memo2));
    Button6 = place<QPushButton>(GroupBox3, {104, 16, 57, 25}, text(captions::exportCar));
    Button7 = place<QPushButton>(GroupBox3, {304, 16, 57, 25}, text(captions::loadAll));
    Button8 = place<QPushButton>(GroupBox3, {440, 16, 57, 25}, text(captions::saveAll));
    Button9 = place<QPushButton>(GroupBox3, {512, 16, 57, 25}, text(captions::about));
    Bevel7 = place<TBevel>(GroupBox3, {504, 16, 10, 26}, TBevel::Shape::leftLine);
    Bevel8 = place<TBevel>(GroupBox3, {368, 16, 10, 26}, TBevel::Shape::leftLine);
    Bevel9 = place<TBevel>(GroupBox3, {232, 16, 9, 26}, TBevel::Shape::leftLine);
    Bevel10 = place<TBevel>(GroupBox3, {96, 16, 9, 26}, TBevel::Shape::leftLine);

    // The mass edit is disabled and given the window colour as its base, so it reads as a display,
    // not as an input.
    QPalette disabledColours = Edit1->palette();
    disabledColours.setColor(QPalette::Base, disabledColours.color(QPalette::Window));
    Edit1->setPalette(disabledColours);

    const QList<QWidget*> tabOrder = {ListBox1,  ComboBox1, SpinEdit1, SpinEdit2, SpinEdit3, SpinEdit4,
                                      SpinEdit5, SpinEdit6, SpinEdit7, ComboBox2, ComboBox3, Button1,
                                      Memo1,     Memo2,     Button4,   Button6,   Button5,   Button3,
                                      Button7,   Button2,   Button8,   Button9};
    // Each widget is set to follow the one before it, so Tab moves through the list in order.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // nameForScreenReaders, addUndoActions, the spin-edit connections, storeTyped and refresh all
    // look controls up here, so this must be filled before any of them runs.
    fieldControls_ = {
        {ComboBox1, Label1, CarField::drive},
        {SpinEdit1, Label2, CarField::gearsNumber},
        {SpinEdit2, Label3, CarField::horsePower},
        {SpinEdit3, Label4, CarField::maxRpm},
        {SpinEdit4, Label5, CarField::firstGearAccelShort},
        {SpinEdit5, Label6, CarField::lastGearAccelShort},
        {SpinEdit6, Label10, CarField::firstGearAccelLong},
        {SpinEdit7, Label11, CarField::lastGearAccelLong},
        {Edit1, Label15, CarField::mass},
    };
    nameForScreenReaders();

    // The list reports only the player's choices: focusing it may make its
    // first row current, but selects nothing.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        if (!refreshing_) ListBox1Click(ListBox1);
    });
    const std::pair<TSpinEdit*, void (TForm1::*)(QObject*)> spinEdits[] = {
        {SpinEdit1, &TForm1::SpinEdit1Change}, {SpinEdit2, &TForm1::SpinEdit2Change},
        {SpinEdit3, &TForm1::SpinEdit3Change}, {SpinEdit4, &TForm1::SpinEdit4Change},
        {SpinEdit5, &TForm1::SpinEdit5Change}, {SpinEdit6, &TForm1::SpinEdit6Change},
        {SpinEdit7, &TForm1::SpinEdit7Change},
    };
    for (const auto& [edit, handler] : spinEdits) {
        connect(edit, &TSpinEdit::changed, this, handler);
        // Every spin edit in spinEdits is in fieldControls_, so find never returns the end here.
        const CarField field = std::ranges::find(fieldControls_, edit, &FieldControl::control)->field;
        // Steps and leaving go straight to the session; typed text goes through SpinEditNChange
        // and storeTyped.
        connect(edit, &TSpinEdit::stepped, this,
                [this, field](int steps) { perform([&] { session_.stepField(field, steps); }); });
        connect(edit, &TSpinEdit::left, this, [this] { perform([this] { session_.leaveField(); }); });
    }
    // activated, unlike currentIndexChanged, comes only from the player.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(ComboBox1); });
    const std::pair<QPushButton*, void (TForm1::*)(QObject*)> clicks[] = {
        {Button1, &TForm1::Button1Click}, {Button2, &TForm1::Button2Click}, {Button3, &TForm1::Button3Click},
        {Button4, &TForm1::Button4Click}, {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click}, {Button8, &TForm1::Button8Click}, {Button9, &TForm1::Button9Click},
    };
    // button and handler are copied into the lambda, because clicks is a local array that ends
    // with the constructor.
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this,
                [this, button = button, handler = handler] { (this->*handler)(button); });
    addUndoActions();
    // When the session reports a change in whether exports are enabled, the window redraws at
    // once, possibly within a refresh already running.
    session_.whenExportsEnabledChange([this] { refresh(); });
}

// Screen readers name each input after the label beside it, without its
// colon; the car list after its group, and each memo after what it explains.
// Nothing of this is shown.
void TForm1::nameForScreenReaders() {
    std::vector<std::pair<QWidget*, QLabel*>> labelled = {{ComboBox2, Label12}, {ComboBox3, Label13}};
    for (const FieldControl& edit : fieldControls_) labelled.emplace_back(edit.control, edit.label);
    for (auto [control, label] : labelled) {
        // chopped(1) drops the label's last character; setBuddy lets the label's mnemonic move the
        // focus to the control.
        control->setAccessibleName(label->text().chopped(1));
        label->setBuddy(control);
    }
    ListBox1->setAccessibleName(GroupBox1->title());
    Memo1->setAccessibleName(text(captions::memo1Name));
    Memo2->setAccessibleName(text(captions::memo2Name));
}

void TForm1::addUndoActions() {
    undoAction_ = new QAction(text(captions::undo), this);
    // Both actions start disabled; refresh sets their text and state from the session.
    undoAction_->setShortcuts(undoKeys());
    undoAction_->setEnabled(false);
    connect(undoAction_, &QAction::triggered, this, [this] { perform([this] { session_.undo(); }); });
    redoAction_ = new QAction(text(captions::redo), this);
    redoAction_->setShortcuts(redoKeys());
    redoAction_->setEnabled(false);
    connect(redoAction_, &QAction::triggered, this, [this] { perform([this] { session_.redo(); }); });
    // The shortcuts of the list's actions work wherever the focus is in the window.
    ListBox1->addActions({undoAction_, redoAction_});
    ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Shift+F10 opens the list's menu as the Menu key does, under the current entry.
    auto* menuKey =
        new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), ListBox1, nullptr, nullptr, Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QRect entry = ListBox1->visualItemRect(ListBox1->currentItem());
        // With no current entry the menu opens at the list's top-left corner, otherwise at the
        // entry's centre, mapped from viewport to list coordinates.
        const QPoint at = ListBox1->viewport()->mapTo(ListBox1, entry.isValid() ? entry.center() : QPoint());
        // Sent as a keyboard context-menu event, so the list shows its actions menu as it does for
        // the Menu key.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, ListBox1->mapToGlobal(at));
        QApplication::sendEvent(ListBox1, &menu);
    });
    for (const FieldControl& edit : fieldControls_)
        if (auto* spinEdit = qobject_cast<TSpinEdit*>(edit.control)) spinEdit->setUndoActions(undoAction_, redoAction_);
}

bool TForm1::event(QEvent* event) {
    // The base class handles the event first; activated_ makes FormActivate, and so
    // session_.start(), run on the first activation only.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        FormActivate(this);
    }
    return handled;
}

template <typename Operation>
void TForm1::perform(Operation&& operation) {
    // refresh follows every operation, even one that changed nothing; an exception thrown by the
    // operation skips it.
    operation();
    refresh();
}

session::Answer TForm1::ask(const session::Message& message) {
    // Refreshes first, so the window behind the question shows the session's current state.
    refresh();
    return questions_->ask(message);
}

std::optional<std::filesystem::path> TForm1::chooseFile(const session::FileChoice& choice) {
    refresh();
    return questions_->chooseFile(choice);
}

void TForm1::refresh() {
    // A refresh may run within another, when an export shows its buttons.
    const bool outer = !std::exchange(refreshing_, true);
    const std::vector<std::string>& names = session_.listTexts();
    // Entries are only added, from the current count up to the session's count; existing entries
    // keep their text.
    for (auto car = static_cast<std::size_t>(ListBox1->count()); car < names.size(); ++car) {
        auto* entry = new QListWidgetItem(text(names[car]), ListBox1);
        entry->setSizeHint({ListBox1->viewport()->width(), 13});
    }
    // The current row is set only when it differs or is not selected, and refreshing_ keeps the
    // resulting selection signal from reaching ListBox1Click.
    if (const std::optional<int> picked = session_.pickedEntry();
        picked && (ListBox1->currentRow() != *picked || !ListBox1->item(*picked)->isSelected()))
        ListBox1->setCurrentRow(*picked);
    QFont bold = ListBox1->font();
    bold.setBold(true);
    for (int car = 0; car < ListBox1->count(); ++car) {
        QListWidgetItem* entry = ListBox1->item(car);
        const bool changed = session_.changed(car);
        // Only entries whose changed state differs from their bold font are updated.
        if (entry->font().bold() == changed) continue;
        entry->setData(Qt::FontRole, changed ? QVariant(bold) : QVariant());
        // What the bold type shows, for screen readers.
        entry->setData(Qt::AccessibleDescriptionRole, changed ? QVariant(text(captions::changedCar)) : QVariant());
    }
    for (const FieldControl& shown : fieldControls_) {
        if (auto* spinEdit = qobject_cast<TSpinEdit*>(shown.control))
            spinEdit->showText(text(session_.fieldText(shown.field)));
        else if (auto* choice = qobject_cast<QComboBox*>(shown.control))
            choice->setCurrentIndex(session_.choice(shown.field).value_or(-1));
        else if (auto* edit = qobject_cast<QLineEdit*>(shown.control);
                 edit->text() != text(session_.fieldText(shown.field)))
            edit->setText(text(session_.fieldText(shown.field)));
    }
    undoAction_->setText(text(session_.undoCaption()));
    undoAction_->setEnabled(session_.canUndo());
    redoAction_->setText(text(session_.redoCaption()));
    redoAction_->setEnabled(session_.canRedo());
    // "export all" first, then "export car", whether disabled or enabled.
    Button5->setEnabled(session_.exportsEnabled());
    Button6->setEnabled(session_.exportsEnabled());
    if (outer) refreshing_ = false;
}

void TForm1::FormActivate(QObject*) {
    perform([this] { session_.start(); });
}

void TForm1::ShowCar(std::uint8_t carNumber) {
    // carNumber counts from 1, the session's car index from 0.
    perform([&] { session_.showCar(carNumber - 1); });
}

void TForm1::ListBox1Click(QObject*) {
    perform([this] { session_.pickCar(ListBox1->currentRow()); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool mayClose = true;
    // mayClose is set inside perform and read after the refresh; false keeps the window open by
    // ignoring the close event.
    perform([&] { mayClose = session_.mayClose(); });
    if (!mayClose) event->ignore();
}

void TForm1::ComboBox1Change(QObject*) {
    perform([this] { session_.pickChoice(CarField::drive, ComboBox1->currentIndex()); });
}

void TForm1::storeTyped(TSpinEdit* edit) {
    const CarField field = std::ranges::find(fieldControls_, edit, &FieldControl::control)->field;
    // The typed text goes to the session as UTF-8, unchecked; the session decides what it means.
    perform([&] { session_.typeField(field, edit->text().toStdString()); });
}

void TForm1::SpinEdit1Change(QObject*) { storeTyped(SpinEdit1); }
void TForm1::SpinEdit2Change(QObject*) { storeTyped(SpinEdit2); }
void TForm1::SpinEdit3Change(QObject*) { storeTyped(SpinEdit3); }
void TForm1::SpinEdit4Change(QObject*) { storeTyped(SpinEdit4); }
void TForm1::SpinEdit5Change(QObject*) { storeTyped(SpinEdit5); }
void TForm1::SpinEdit6Change(QObject*) { storeTyped(SpinEdit6); }
void TForm1::SpinEdit7Change(QObject*) { storeTyped(SpinEdit7); }

void TForm1::Button1Click(QObject*) {
    const auto chosen = [](const QComboBox* box) {
        // An index of -1, no selection, becomes nullopt, so the session gets an operation or a
        // source car only when one is chosen.
        return box->currentIndex() < 0 ? std::nullopt : std::optional<int>(box->currentIndex());
    };
    perform([&] { session_.apply(chosen(ComboBox2), chosen(ComboBox3)); });
}

void TForm1::Button2Click(QObject*) {
    perform([this] { session_.saveCar(); });
}
void TForm1::Button3Click(QObject*) {
    perform([this] { session_.loadCar(); });
}
void TForm1::Button4Click(QObject*) {
    perform([this] { session_.setDefaults(); });
}
void TForm1::Button5Click(QObject*) { exportKeepingFocus(&session::CarSession::exportAll); }
void TForm1::Button6Click(QObject*) { exportKeepingFocus(&session::CarSession::exportCar); }
void TForm1::Button7Click(QObject*) {
    perform([this] { session_.loadAll(); });
}
void TForm1::Button8Click(QObject*) {
    perform([this] { session_.saveAll(); });
}
void TForm1::Button9Click(QObject*) {
    perform([this] { session_.about(); });
}

// Disabling the pressed button during the export moves the focus on; it comes
// back afterwards, so that Space presses the same button again.
void TForm1::exportKeepingFocus(void (session::CarSession::*exportOperation)()) {
    // A QPointer becomes null if its widget is destroyed during the export, so the focus goes back
    // only to a widget that still exists.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    perform([&] { (session_.*exportOperation)(); });
    if (focused) focused->setFocus(Qt::OtherFocusReason);
}
