// The second yardstick for the editor's start-up: a window with the editor's
// controls, geometry, texts, font, style and icon, but none of its logic: no
// car table, no load, no handlers. It quits as soon as it has been activated.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "app/start.h"
#include "bench/first_activation.h"
#include "editor/bevel.h"
#include "editor/controls.h"
#include "editor/spin_edit.h"

using controls::dropDownList;
using controls::label;
using controls::memo;
using controls::place;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle("Fusion");
    QApplication::setWindowIcon(applicationIcon());
    // Title, system menu, minimize and close buttons but no maximize button; with the fixed size
    // below the window cannot be resized.
    QWidget window(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint);
    window.setWindowTitle("Vantorra Car Editor - v1.2");
    // Set on the window, so every control placed in it takes this 11-pixel face.
    QFont font("Liberation Sans Narrow");
    font.setPixelSize(11);
    window.setFont(font);
    window.setFixedSize(593, 337);
    // Moves the window so its centre meets the centre of the primary screen's free area: for a
    // 1920×1040 area, (959, 519) − (296, 168) puts its top left at (663, 351).
    window.move(QGuiApplication::primaryScreen()->availableGeometry().center() - window.rect().center());

    // The rectangles read left, top, width and height within the parent widget.
    auto* cars = place<QGroupBox>(&window, {8, 8, 169, 265}, "Cars");
    place<QListWidget>(cars, {8, 16, 153, 241});

    auto* gears = place<QGroupBox>(&window, {184, 8, 401, 265}, "Gears Editor");
    // Each spin edit sits 4 pixels above its label: gears number from 3 to 7 starting at 6, horse
    // power up to 65535, max RPM up to 10000.
    place<TSpinEdit>(gears, {88, 40, 57, 22}, session::NumberRange{3, 7}, 6);
    place<TSpinEdit>(gears, {224, 16, 65, 22}, session::NumberRange{0, 65535}, 0);
    place<TSpinEdit>(gears, {224, 40, 65, 22}, session::NumberRange{0, 10000}, 0);
    // Four fields from 0 to 255, beside the acceleration labels at tops 92, 116, 148 and 172.
    for (const int top : {88, 112, 144, 168})
        place<TSpinEdit>(gears, {176, top, 57, 22}, session::NumberRange{0, 255}, 0);
    dropDownList(gears, {88, 16, 57, 22}, {"FWD", "4WD"});
    label(gears, {8, 20, 26, 13}, "drive:");
    label(gears, {8, 44, 67, 13}, "gears number:");
    label(gears, {160, 20, 61, 13}, "horse power:");
    label(gears, {160, 44, 49, 13}, "max RPM:");
    label(gears, {8, 92, 163, 13}, "1st gear acceleration (short gears):");
    label(gears, {8, 116, 165, 13}, "last gear acceleration (short gears):");
    label(gears, {8, 148, 160, 13}, "1st gear acceleration (long gears):");
    label(gears, {8, 172, 162, 13}, "last gear acceleration (long gears):");
    label(gears, {248, 92, 44, 13}, "car base:");
    label(gears, {248, 116, 35, 13}, "source:");
    label(gears, {304, 20, 27, 13}, "mass:");
    // A blank label 3 pixels wide, lowered beneath the group's other children.
    place<QLabel>(gears, {152, 224, 3, 13})->lower();
    dropDownList(gears, {296, 88, 97, 22}, {"copy from...", "exchange with..."});
    QStringList carIndexes;
    // Zero-padded two-digit indexes 00 to 33: car 5 reads "05".
    for (int car = 0; car < 34; ++car) carIndexes << QStringLiteral("%1").arg(car, 2, 10, QChar('0'));
    dropDownList(gears, {296, 112, 73, 22}, carIndexes);
    place<QPushButton>(gears, {248, 144, 145, 25}, "apply");
    place<QLineEdit>(gears, {304, 40, 89, 21})->setEnabled(false);
    memo(gears, {8, 208, 225, 49}, "Interpolate:\n1 - fast acceleration;\n255 - slow acceleration.");
    memo(gears, {248, 184, 145, 73},
         "This section allows to \ncopy or to change car \nspecifications. Example: \nNissan Micra exchange "
         "\nwith 05 (Peugeot 106).");
    place<TBevel>(gears, {8, 200, 225, 9}, TBevel::Shape::topLine);
    for (const QRect box : {QRect(152, 16, 2, 50), QRect(296, 16, 2, 50), QRect(8, 72, 385, 2), QRect(240, 80, 2, 177),
                            QRect(248, 176, 145, 2)})
        place<TBevel>(gears, box, TBevel::Shape::box);

    auto* operations = place<QGroupBox>(&window, {8, 280, 577, 49}, "Operations");
    // Left edges of the operation buttons; the first is 81 pixels wide and the rest 57.
    const std::pair<int, const char*> buttons[] = {
        {8, "set defaults"},  {104, "export car"},  {168, "export all"},  {240, "load car..."},
        {304, "load all..."}, {376, "save car..."}, {440, "save all..."}, {512, "about"},
    };
    for (const auto& [left, caption] : buttons)
        place<QPushButton>(operations, {left, 16, left == 8 ? 81 : 57, 25}, caption);
    // Dividers fill the gaps between button groups: 96 after set defaults ends at 89, 232 after
    // export all ends at 225; the next two sit at 368 and 504, after load all and save all end at
    // 361 and 497.
    for (const int left : {96, 232}) place<TBevel>(operations, {left, 16, 9, 26}, TBevel::Shape::leftLine);
    for (const int left : {368, 504}) place<TBevel>(operations, {left, 16, 10, 26}, TBevel::Shape::leftLine);

    // Stops at the same point as the editor and empty-window programs, so their start-up times
    // compare.
    QuitAfterFirstActivation quit(&window);
    window.show();
    return QApplication::exec();
}
