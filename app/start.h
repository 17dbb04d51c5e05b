// What the editor does before its window opens: its icon, and asking for the
// game's folder when the menu entry starts it.
#pragma once

#include <QIcon>
#include <QSettings>
#include <QString>
#include <optional>

// The program's icon in every size made from its drawing.
QIcon applicationIcon();

// Asks for the game's folder (the one holding vnt.exe), starting at the folder
// chosen last time, and asks again with the reason while the chosen folder has
// no vnt.exe. Returns the folder and keeps it in `settings` for next time, or
// returns nothing when the user cancels.
std::optional<QString> chooseGameFolder(QSettings& settings);
