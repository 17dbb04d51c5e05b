/*
 * Formats car tables and their differences as aligned text, CSV or JSON arrays of one object per
 * line, and escapes every name and path before it reaches a terminal. Each car becomes a row of
 * strings (index, name, then one cell for each entry of carFields), which writeAligned pads by
 * character count and showCsv passes through csvCell. Choice fields appear as their value names in
 * every format; the other fields are numbers in JSON. shownText is the one escaper behind
 * printable and printablePath: it checks the UTF-8 itself and escapes bad bytes one by one rather
 * than replacing them.
 */
#include "cli/output.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cardata/car_fields.h"
#include "cardata/windows1252.h"

namespace cli {

using namespace cardata;

namespace {

// Keys stay in the order they are written.
using Json = nlohmann::ordered_json;

// Columns on a terminal: one per character, not per UTF-8 byte.
std::size_t displayWidth(std::string_view text) {
    // Counts the bytes that are not continuation bytes (10xxxxxx): "é" is C3 A9, two bytes of
    // width 1. Wide and combining characters also count as one column.
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string fieldText(const CarRecord& car, CarField field) { return fieldValueText(field, readField(car, field)); }

// A choice is text in every format, as in the plain table (also a value
// without a name, such as a drive of 2); the other fields are numbers.
Json jsonValue(const CarRecord& car, CarField field) {
    if (fieldInfo(field).kind == FieldKind::choice) return fieldText(car, field);
    return readField(car, field);
}

// The one line of an array element; names are printable already, so the
// dump never meets bytes that are not UTF-8.
void writeJsonLines(std::ostream& out, const std::vector<Json>& elements) {
    out << "[\n";
    // Each element is dumped compactly, so one car stays on one line; the last element has no
    // comma, which keeps the array valid.
    for (std::size_t i = 0; i < elements.size(); ++i)
        out << "  " << elements[i].dump() << (i + 1 < elements.size() ? "," : "") << '\n';
    out << "]\n";
}

using Row = std::vector<std::string>;

Row carRow(const Cars& cars, int carIndex) {
    const CarRecord& car = record(cars.table, carIndex);
    Row row = {carIndexText(carIndex), nameText(car)};
    // The cells follow the order of carFields, the same order the headers of showPlain and showCsv
    // use, so headers and rows line up.
    for (const CarFieldInfo& info : carFields) row.push_back(fieldText(car, info.field));
    return row;
}

// Columns two spaces apart; numbers are aligned on the right, text on the left.
void writeAligned(std::ostream& out, const std::vector<Row>& rows, const std::vector<bool>& alignRight) {
    // widths has one entry for each alignRight entry, and every row must have that many cells. The
    // first pass takes the widest cell of each column over all rows, header included; the second
    // pads.
    std::vector<std::size_t> widths(alignRight.size());
    for (const Row& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], displayWidth(row[column]));
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            // Padding is counted in characters: "Zoë", four bytes but three characters, gets two
            // spaces in a column five wide.
            const std::string padding(widths[column] - displayWidth(row[column]), ' ');
            if (column > 0) line += "  ";
            line += alignRight[column] ? padding + row[column] : row[column] + padding;
        }
        out << line << '\n';
    }
}

std::size_t otherSpecBytes(const CarDifference& difference) {
    // Only offsets from CarNameSize on are counted here; the name area has its own line and flag.
    return static_cast<std::size_t>(
        std::ranges::count_if(difference.otherBytes, [](std::size_t offset) { return offset >= CarNameSize; }));
}

constexpr std::string_view nameAreaLabel = "name area";
constexpr std::string_view otherBytesLabel = "other bytes";

// The widest label of a difference listing, and two spaces.
std::size_t labelColumn() {
    // diffPlain subtracts each label's size from this column, so it must cover the longest label;
    // taking the maximum over all of them ensures that.
    std::size_t widest = std::max(nameAreaLabel.size(), otherBytesLabel.size());
    for (const CarFieldInfo& info : carFields) widest = std::max(widest, info.label.size());
    return widest + 2;
}

// The code point of one whole UTF-8 character.
char32_t codePoint(std::string_view character) {
    // The lead byte keeps 7, 5, 4 or 3 bits, depending on the length; each continuation byte adds
    // its low 6. For E2 80 AE: E2&0x0F is 2, then 0x80, then 0x2000|0x2E gives 0x202E. Callers
    // pass only sequences shownText has already checked.
    static constexpr unsigned char leadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(character[0]) & leadBits[character.size() - 1];
    for (char c : character.substr(1)) code = (code << 6) | (static_cast<unsigned char>(c) & 0x3F);
    return code;
}

// The bidirectional formatting characters, which make a terminal show the
// text around them in another order, and the line and paragraph separators.
bool rearrangesText(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

// printable()'s text, where the backslash that starts an escape is escaped
// itself unless it separates folders.
std::string shownText(std::string_view utf8, bool escapeBackslash) {
    static constexpr std::string_view hexDigits = "0123456789ABCDEF";
    auto escape = [](std::string& shown, unsigned char byte) {
        shown += "\\x";
        shown += hexDigits[byte >> 4];
        shown += hexDigits[byte & 0xF];
    };
    // at() returns 0 past the end, which no continuation range includes, so a sequence cut off at
    // the end of the text is invalid and its lead byte is escaped.
    auto at = [&](std::size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u; };
    auto continues = [&](std::size_t i, unsigned low, unsigned high) { return at(i) >= low && at(i) <= high; };
    std::string shown;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned lead = at(i);
        std::size_t length = 0;
        // The ranges are those of well-formed UTF-8: C0, C1 and F5 to FF never start a sequence;
        // after E0 the second byte must be A0 or more (no overlong forms), after ED at most 9F (no
        // surrogates), after F0 90 or more, after F4 at most 8F (nothing above U+10FFFF).
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = continues(i + 1, 0x80, 0xBF) ? 2 : 0;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length =
                continues(i + 1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) && continues(i + 2, 0x80, 0xBF)
                    ? 3
                    : 0;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = continues(i + 1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) &&
                             continues(i + 2, 0x80, 0xBF) && continues(i + 3, 0x80, 0xBF)
                         ? 4
                         : 0;
        // An invalid byte escapes only itself and the scan moves on by one, so the next byte may
        // still start a character: C3 41 becomes \xC3A.
        if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F || (lead == '\\' && escapeBackslash)))) {
            escape(shown, static_cast<unsigned char>(lead));
            ++i;
        } else if (lead == 0xC2 && at(i + 1) < 0xA0) {
            // U+0080 to U+009F, the C1 controls: shown by their number.
            escape(shown, static_cast<unsigned char>(at(i + 1)));
            i += 2;
        } else if (const char32_t code = codePoint(utf8.substr(i, length)); rearrangesText(code)) {
            shown += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) shown += hexDigits[(code >> shift) & 0xF];
            i += length;
        } else {
            shown.append(utf8.substr(i, length));
            i += length;
        }
    }
    return shown;
}

}  // namespace

std::string printable(std::string_view utf8) { return shownText(utf8, true); }

std::string printablePath(std::string_view utf8) {
    // Where the preferred separator is the backslash (Windows), backslashes pass as they are;
    // elsewhere they are escaped as in printable.
    return shownText(utf8, std::filesystem::path::preferred_separator != '\\');
}

// The text from listText goes through utf8FromWindows1252 before escaping, because printable reads
// its input as UTF-8.
std::string nameText(const CarRecord& car) { return printable(utf8FromWindows1252(listText(car))); }

// A single zero is added below 10 only: 5 gives "05", 12 gives "12".
std::string carIndexText(int carIndex) { return (carIndex < 10 ? "0" : "") + std::to_string(carIndex); }

std::string csvCell(std::string_view text) {
    // Whether a cell is formula-like depends on its first character alone; such a cell is always
    // quoted, with the apostrophe inside the quotes: -5 becomes "'-5".
    const bool formulaLike = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    if (!formulaLike && text.find_first_of(",\";\t\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = formulaLike ? "\"'" : "\"";
    for (char c : text) {
        // Quotes inside are doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void showPlain(std::ostream& out, const Cars& cars) {
    Row header = {"car", "name"};
    std::vector<bool> alignRight = {false, false};
    for (const CarFieldInfo& info : carFields) {
        header.emplace_back(info.label);
        // Choice columns hold names and align left, numbers align right; the index and name
        // columns align left as well.
        alignRight.push_back(info.kind != FieldKind::choice);
    }
    std::vector<Row> rows = {header};
    for (int carIndex = 0; carIndex < cars.count(); ++carIndex) rows.push_back(carRow(cars, carIndex));
    writeAligned(out, rows, alignRight);
}

void showCsv(std::ostream& out, const Cars& cars) {
    out << "car,name";
    // The CSV header uses the fields' keys, as the JSON objects do, while the plain header uses
    // their labels.
    for (const CarFieldInfo& info : carFields) out << ',' << info.key;
    out << '\n';
    for (int carIndex = 0; carIndex < cars.count(); ++carIndex) {
        const Row row = carRow(cars, carIndex);
        for (std::size_t column = 0; column < row.size(); ++column)
            out << (column > 0 ? "," : "") << csvCell(row[column]);
        out << '\n';
    }
}

void showJson(std::ostream& out, const Cars& cars) {
    std::vector<Json> shown;
    for (int carIndex = 0; carIndex < cars.count(); ++carIndex) {
        const CarRecord& car = record(cars.table, carIndex);
        // Here "car" is the plain number, not the two-digit text of the other formats.
        Json object = {{"car", carIndex}, {"name", nameText(car)}};
        for (const CarFieldInfo& info : carFields) object[std::string(info.key)] = jsonValue(car, info.field);
        shown.push_back(std::move(object));
    }
    writeJsonLines(out, shown);
}

void diffPlain(std::ostream& out, const Cars& a, const Cars& b, const std::vector<CarDifference>& differences) {
    const std::size_t column = labelColumn();
    auto writeLine = [&](std::string_view label, const std::string& text) {
        // column - label.size() cannot go below zero, because labelColumn covers every label
        // passed here.
        out << "  " << label << std::string(column - label.size(), ' ') << text << '\n';
    };
    for (const CarDifference& difference : differences) {
        const CarRecord& carA = record(a.table, difference.carIndex);
        const CarRecord& carB = record(b.table, difference.carIndex);
        out << "car " << carIndexText(difference.carIndex) << "  " << nameText(carA) << '\n';
        // Each car is headed with A's name; the name area line appears only when nameAreaDiffers
        // reports a difference.
        if (difference.nameAreaDiffers()) writeLine(nameAreaLabel, nameText(carA) + " -> " + nameText(carB));
        for (CarField field : difference.fields)
            writeLine(fieldInfo(field).label, fieldText(carA, field) + " -> " + fieldText(carB, field));
        // Other bytes are given as a count only, never by offset.
        if (otherSpecBytes(difference) > 0)
            writeLine(otherBytesLabel, std::to_string(otherSpecBytes(difference)) + " differ");
    }
}

void diffJson(std::ostream& out, const Cars& a, const Cars& b, const std::vector<CarDifference>& differences) {
    std::vector<Json> shown;
    for (const CarDifference& difference : differences) {
        const CarRecord& carA = record(a.table, difference.carIndex);
        const CarRecord& carB = record(b.table, difference.carIndex);
        Json fields = Json::array();
        for (CarField field : difference.fields)
            fields.push_back({{"field", std::string(fieldInfo(field).key)},
                              {"a", jsonValue(carA, field)},
                              {"b", jsonValue(carB, field)}});
        // Names from both sides come with every differing car; otherSpecBytes is the count, as in
        // the plain listing.
        shown.push_back({{"car", difference.carIndex},
                         {"nameA", nameText(carA)},
                         {"nameB", nameText(carB)},
                         {"nameAreaDiffers", difference.nameAreaDiffers()},
                         {"fields", std::move(fields)},
                         {"otherSpecBytes", otherSpecBytes(difference)}});
    }
    writeJsonLines(out, shown);
}

}  // namespace cli
