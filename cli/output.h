// What vantorra-cars prints: the car tables and their differences, as
// aligned plain text, JSON or CSV, with every name made safe to print.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cardata/any_car_file.h"
#include "cardata/car_diff.h"

namespace cli {

// Hex escapes (\xNN) for bytes that are no printable character: control
// characters (C0, DEL and C1), bytes that are not UTF-8, and the backslash
// that starts an escape; \uNNNN for the characters that make a terminal
// show text in another order (bidirectional formatting, U+202E and the
// like) or on another line (U+2028, U+2029). Names and file names never
// carry raw control bytes to a terminal, nor show other text than they hold.
std::string printable(std::string_view utf8);

// A message or a file name that holds file names, as printable() shows it,
// but with the backslash as it is where it separates folders (on Windows).
std::string printablePath(std::string_view utf8);

// The car's name as the editor's list shows it, made printable.
std::string nameText(const cardata::CarRecord& car);

// Two digits, as the editor numbers its cars: "05".
std::string carIndexText(int carIndex);

// A CSV cell that no spreadsheet splits or runs: quoted when it holds a
// separator (comma, or semicolon where that is the list separator), a quote,
// a tab, CR or LF; quoted with an apostrophe in front when it starts like a
// formula (=, +, -, @, a tab or CR).
std::string csvCell(std::string_view text);

void showPlain(std::ostream& out, const cardata::Cars& cars);
// One object per car, on a line of its own.
void showJson(std::ostream& out, const cardata::Cars& cars);
void showCsv(std::ostream& out, const cardata::Cars& cars);

// Car by car, each differing field as "A -> B" under its label.
void diffPlain(std::ostream& out, const cardata::Cars& a, const cardata::Cars& b,
               const std::vector<cardata::CarDifference>& differences);
// One object per differing car, on a line of its own.
void diffJson(std::ostream& out, const cardata::Cars& a, const cardata::Cars& b,
              const std::vector<cardata::CarDifference>& differences);

}  // namespace cli
