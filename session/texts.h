// Every text the window shows that is not a player's data: titles, captions,
// the about text, the buttons of its boxes, and the error box's rule.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cardata/car_fields.h"
#include "session/questions.h"

namespace session {

// The program's own title, the caption of every box; the window's caption
// names another version on purpose.
inline constexpr std::string_view ApplicationTitle = "Vantorra Car Editor - v1.0";
inline constexpr std::string_view WindowCaption = "Vantorra Car Editor - v1.2";

// Seven lines separated by single carriage returns.
extern const std::string_view AboutText;
inline constexpr std::string_view AboutCaption = "Information";

// What --help and --version tell, on a terminal or in a box.
extern const std::string_view HelpText;
inline constexpr std::string_view VersionText = "vantorra-car-editor " VANTORRA_VERSION;
// A wrong argument, and where to read the right ones.
std::string usageErrorText(std::string_view problem);

// The error box's text: the message, with a full stop when its last
// character sorts after the full stop.
std::string errorBoxText(std::string_view message);

// "&" marks the key that presses the button, as toolkits write it.
std::string_view buttonCaption(Answer answer);

// The captions of the window's groups, labels, choices and buttons.
namespace captions {
inline constexpr std::string_view cars = "Cars";
inline constexpr std::string_view gearsEditor = "Gears Editor";
inline constexpr std::string_view operations = "Operations";
inline constexpr std::string_view carBase = "car base:";
inline constexpr std::string_view source = "source:";
inline constexpr std::array<std::string_view, 2> panelOperations = {"copy from...", "exchange with..."};
inline constexpr std::string_view apply = "apply";
inline constexpr std::string_view setDefaults = "set defaults";
inline constexpr std::string_view exportCar = "export car";
inline constexpr std::string_view exportAll = "export all";
inline constexpr std::string_view loadCar = "load car...";
inline constexpr std::string_view loadAll = "load all...";
inline constexpr std::string_view saveCar = "save car...";
inline constexpr std::string_view saveAll = "save all...";
inline constexpr std::string_view about = "about";
inline constexpr std::array<std::string_view, 3> memo1 = {"Interpolate:", "1 - fast acceleration;",
                                                          "255 - slow acceleration."};
inline constexpr std::array<std::string_view, 5> memo2 = {"This section allows to ", "copy or to change car ",
                                                          "specifications. Example: ", "Nissan Micra exchange ",
                                                          "with 05 (Peugeot 106)."};
// What screen readers call the two memos, which have no label.
inline constexpr std::string_view memo1Name = "How the gear accelerations count";
inline constexpr std::string_view memo2Name = "What copy and exchange do";
inline constexpr std::string_view undo = "Undo";
inline constexpr std::string_view redo = "Redo";
// A number field's menu besides undo and redo: the edit's own entries,
// where the toolkit offers none of its own, and the steps.
inline constexpr std::string_view cut = "Cu&t";
inline constexpr std::string_view copy = "&Copy";
inline constexpr std::string_view paste = "&Paste";
inline constexpr std::string_view deleteText = "&Delete";
inline constexpr std::string_view selectAll = "Select &All";
inline constexpr std::string_view stepUp = "&Step up";
inline constexpr std::string_view stepDown = "Step &down";
// The car list's word for a car whose record differs from vnt.exe's.
inline constexpr std::string_view changedCar = "changed";
}  // namespace captions

// The caption of the label beside a field's control, such as "horse power:".
std::string_view fieldCaption(cardata::CarField field);
// The field's name: its caption without the colon, as screen readers and the
// undo entries name it.
std::string_view fieldName(cardata::CarField field);

// "00" to "33": the copy and exchange panel's names of the cars.
std::string carNumberText(int car);

}  // namespace session
