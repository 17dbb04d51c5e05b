/*
 * Holds the program's fixed texts and the small rules that shape text from data: a message gains a
 * full stop, a field's name comes from its caption, and car numbers get two digits.
 */
#include "session/texts.h"

#include <cstdio>

namespace session {

const std::string_view AboutText =
    "Vantorra Car Editor - version 1.2 (English) for patch 5.30\r"
    "\r"
    "Author: Tomas Verrel (tomas.verrel@example.org)\r"
    "\r"
    "Special thanks to:\r"
    "Vantorra Garage Club (https://www.example.org/garage; https://forum.example.net/vantorra)\r"
    "Mira Halloway (mira.halloway@example.net)";

const std::string_view HelpText =
    "Usage: vantorra-car-editor [GAME_FOLDER]\n"
    "       vantorra-car-editor --choose-folder\n"
    "Edits the cars of the racing game Vantorra in its vnt.exe.\n"
    "\n"
    "The editor works in GAME_FOLDER, or in the current folder when none is given:\n"
    "it reads and writes vnt.exe, vnt_cars.all and vnt.bak there.\n"
    "\n"
    "  --choose-folder  ask for the game's folder first\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n";

std::string usageErrorText(std::string_view problem) {
    return "vantorra-car-editor: " + std::string(problem) + " (see vantorra-car-editor --help)";
}

std::string errorBoxText(std::string_view message) {
    std::string text(message);
    // Compared unsigned, so a final UTF-8 byte counts as above '.'. "Read failed" becomes "Read
    // failed.", a text ending in '.', ')' or '!' is kept, and an empty one stays empty.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::string_view buttonCaption(Answer answer) {
    switch (answer) {
    case Answer::ok:
        return "OK";
    case Answer::yes:
        return "&Yes";
    case Answer::no:
        return "&No";
    case Answer::cancel:
        return "Cancel";
    case Answer::exportAll:
        return "&Export all";
    case Answer::closeWithoutExporting:
        return "Close &without exporting";
    case Answer::replace:
        return "&Replace";
    case Answer::takeTheirs:
        return "&Take vnt.exe's";
    }
    // Reached only for a value outside the enumerators, giving an empty caption.
    return {};
}

std::string_view fieldCaption(cardata::CarField field) { return cardata::fieldInfo(field).caption; }

std::string_view fieldName(cardata::CarField field) {
    const std::string_view caption = fieldCaption(field);
    // Drops the caption's last character, the colon: "horse power:" gives "horse power".
    return caption.substr(0, caption.size() - 1);
}

std::string carNumberText(int car) {
    char number[4];
    // Car 5 gives "05" and car 33 gives "33"; snprintf cuts anything past three characters to fit
    // the four-byte buffer.
    std::snprintf(number, sizeof number, "%02d", car);
    return number;
}

}  // namespace session
