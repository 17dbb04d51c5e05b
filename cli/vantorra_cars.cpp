// vantorra-cars: prints the cars of a game executable, an all-cars file or a
// car file, compares two of them, and makes and applies tuning files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardata/any_car_file.h"
#include "cardata/car_diff.h"
#include "cardata/car_fields.h"
#include "cardata/file_io.h"
#include "cardata/tuning.h"
#include "cardata/windows1252.h"

namespace {

using namespace cardata;

constexpr std::string_view usage =
    "usage: vantorra-cars show FILE [--json|--csv]\n"
    "       vantorra-cars diff A B [--json|--tuning]\n"
    "       vantorra-cars apply TUNING TARGET [--dry-run] [--reverse] [--force]\n"
    "       vantorra-cars --help | --version\n"
    "\n"
    "A file's kind is told by its size: a car file has 176 bytes, an all-cars or\n"
    "defaults file 5984, a game executable at least 1864812.\n"
    "\n"
    "show   prints every car: index, name, drive, gears, mass, horse power, max RPM\n"
    "       and, as short 1st to long last, the accelerations of the first and last\n"
    "       gear of the short and the long gear set (1 fast, 255 slow). Name bytes\n"
    "       that do not print, and the backslash, are shown as \\xNN.\n"
    "diff   lists car by car the fields that differ from A to B, how many other\n"
    "       spec bytes differ, and the names that differ. --tuning writes the\n"
    "       differences as a tuning file instead. Exit status is 0 when the\n"
    "       tables are equal, 1 when they differ, 2 on an error.\n"
    "apply  writes a tuning into TARGET: a game executable (backed up to vnt.bak\n"
    "       beside it first), an all-cars file, or a car file for a tuning of one\n"
    "       car. Every value the tuning starts from is checked first; a value\n"
    "       that differs is a conflict, and then nothing is written.\n"
    "       --dry-run  shows what would change and writes nothing\n"
    "       --reverse  takes the tuning back: from and to swap\n"
    "       --force    writes the tuning's values despite conflicts\n"
    "       Exit status is 0 when the tuning is applied (or was already), 1 on\n"
    "       conflicts, 2 on an error.\n"
    "show and diff only read their files.\n";

// Hex escapes for bytes that are no printable character: control characters
// (C0, DEL and C1), bytes that are not UTF-8, and the backslash that starts an
// escape. Names and file names never carry raw control bytes to a terminal.
std::string printable(std::string_view utf8) {
    static constexpr std::string_view hexDigits = "0123456789ABCDEF";
    auto escape = [](std::string& shown, unsigned char byte) {
        shown += "\\x";
        shown += hexDigits[byte >> 4];
        shown += hexDigits[byte & 0xF];
    };
    auto at = [&](std::size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u; };
    auto continues = [&](std::size_t i, unsigned low, unsigned high) { return at(i) >= low && at(i) <= high; };
    std::string shown;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned lead = at(i);
        std::size_t length = 0;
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
        if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F || lead == '\\'))) {
            escape(shown, static_cast<unsigned char>(lead));
            ++i;
        } else if (lead == 0xC2 && at(i + 1) < 0xA0) {
            // U+0080 to U+009F, the C1 controls: shown by their number.
            escape(shown, static_cast<unsigned char>(at(i + 1)));
            i += 2;
        } else {
            shown.append(utf8.substr(i, length));
            i += length;
        }
    }
    return shown;
}

std::string nameText(const CarRecord& car) { return printable(utf8FromWindows1252(listText(car))); }

// Columns on a terminal: one per character, not per UTF-8 byte.
std::size_t displayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string carIndexText(int carIndex) { return (carIndex < 10 ? "0" : "") + std::to_string(carIndex); }

std::string fieldText(const CarRecord& car, CarField field) { return fieldValueText(field, readField(car, field)); }

// Names are escaped already, so only the quote and the backslash remain.
std::string jsonString(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// The drive is text in every format, as in the plain table; the others are numbers.
std::string jsonValue(const CarRecord& car, CarField field) {
    return field == CarField::drive ? jsonString(fieldText(car, field)) : fieldText(car, field);
}

// A cell that a spreadsheet would take for a formula is quoted and starts
// with an apostrophe, so that it shows as the text it is.
std::string csvCell(std::string_view text) {
    const bool formulaLike = !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
    if (!formulaLike && text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
    std::string quoted = formulaLike ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

using Row = std::vector<std::string>;

Row carRow(const Cars& cars, int carIndex) {
    const CarRecord& car = record(cars.table, carIndex);
    Row row = {carIndexText(carIndex), nameText(car)};
    for (const CarFieldInfo& info : carFields) row.push_back(fieldText(car, info.field));
    return row;
}

// Columns two spaces apart; numbers are aligned on the right, text on the left.
void printAligned(const std::vector<Row>& rows, const std::vector<bool>& alignRight) {
    std::vector<std::size_t> widths(alignRight.size());
    for (const Row& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], displayWidth(row[column]));
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string padding(widths[column] - displayWidth(row[column]), ' ');
            if (column > 0) line += "  ";
            line += alignRight[column] ? padding + row[column] : row[column] + padding;
        }
        std::cout << line << '\n';
    }
}

void showPlain(const Cars& cars) {
    Row header = {"car", "name"};
    std::vector<bool> alignRight = {false, false};
    for (const CarFieldInfo& info : carFields) {
        header.emplace_back(info.label);
        alignRight.push_back(info.field != CarField::drive);
    }
    std::vector<Row> rows = {header};
    for (int carIndex = 0; carIndex < cars.count(); ++carIndex) rows.push_back(carRow(cars, carIndex));
    printAligned(rows, alignRight);
}

void showCsv(const Cars& cars) {
    std::cout << "car,name";
    for (const CarFieldInfo& info : carFields) std::cout << ',' << info.key;
    std::cout << '\n';
    for (int carIndex = 0; carIndex < cars.count(); ++carIndex) {
        const Row row = carRow(cars, carIndex);
        for (std::size_t column = 0; column < row.size(); ++column)
            std::cout << (column > 0 ? "," : "") << csvCell(row[column]);
        std::cout << '\n';
    }
}

void showJson(const Cars& cars) {
    std::cout << "[\n";
    for (int carIndex = 0; carIndex < cars.count(); ++carIndex) {
        const CarRecord& car = record(cars.table, carIndex);
        std::cout << "  {\"car\": " << carIndex << ", \"name\": " << jsonString(nameText(car));
        for (const CarFieldInfo& info : carFields)
            std::cout << ", \"" << info.key << "\": " << jsonValue(car, info.field);
        std::cout << '}' << (carIndex + 1 < cars.count() ? "," : "") << '\n';
    }
    std::cout << "]\n";
}

std::size_t otherSpecBytes(const CarDifference& difference) {
    return static_cast<std::size_t>(
        std::ranges::count_if(difference.otherBytes, [](std::size_t offset) { return offset >= CarNameSize; }));
}

void diffPlain(const Cars& a, const Cars& b, const std::vector<CarDifference>& differences) {
    // Wide enough for the longest label, "horse power", and two spaces.
    constexpr std::size_t labelColumn = 13;
    auto printLine = [](std::string_view label, const std::string& text) {
        std::cout << "  " << label << std::string(labelColumn - label.size(), ' ') << text << '\n';
    };
    for (const CarDifference& difference : differences) {
        const CarRecord& carA = record(a.table, difference.carIndex);
        const CarRecord& carB = record(b.table, difference.carIndex);
        std::cout << "car " << carIndexText(difference.carIndex) << "  " << nameText(carA) << '\n';
        if (difference.nameAreaDiffers()) printLine("name area", nameText(carA) + " -> " + nameText(carB));
        for (CarField field : difference.fields)
            printLine(fieldInfo(field).label, fieldText(carA, field) + " -> " + fieldText(carB, field));
        if (otherSpecBytes(difference) > 0)
            printLine("other bytes", std::to_string(otherSpecBytes(difference)) + " differ");
    }
}

void diffJson(const Cars& a, const Cars& b, const std::vector<CarDifference>& differences) {
    std::cout << "[\n";
    for (std::size_t i = 0; i < differences.size(); ++i) {
        const CarDifference& difference = differences[i];
        const CarRecord& carA = record(a.table, difference.carIndex);
        const CarRecord& carB = record(b.table, difference.carIndex);
        std::cout << "  {\"car\": " << difference.carIndex << ", \"nameA\": " << jsonString(nameText(carA))
                  << ", \"nameB\": " << jsonString(nameText(carB))
                  << ", \"nameAreaDiffers\": " << (difference.nameAreaDiffers() ? "true" : "false")
                  << ", \"fields\": [";
        for (std::size_t f = 0; f < difference.fields.size(); ++f) {
            const CarField field = difference.fields[f];
            std::cout << (f > 0 ? ", " : "") << "{\"field\": \"" << fieldInfo(field).key
                      << "\", \"a\": " << jsonValue(carA, field) << ", \"b\": " << jsonValue(carB, field) << '}';
        }
        std::cout << "], \"otherSpecBytes\": " << otherSpecBytes(difference) << '}'
                  << (i + 1 < differences.size() ? "," : "") << '\n';
    }
    std::cout << "]\n";
}

// Runs `work` on one file; what goes wrong is told with the file's name.
template <typename Work>
auto onFile(const std::string& fileName, Work&& work) {
    try {
        return work();
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(fileName + ": " + error.what());
    }
}

Cars readCarsOf(const std::string& fileName) {
    return onFile(fileName, [&] { return readCars(fileName); });
}

Tuning readTuningFile(const std::string& fileName) {
    return onFile(fileName, [&] {
        io::File file = io::File::openReadOnly(fileName);
        std::string text(static_cast<std::size_t>(file.size()), '\0');
        text.resize(file.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}));
        file.close();
        return parseTuning(text);
    });
}

int show(const std::string& fileName, std::string_view format) {
    const Cars cars = readCarsOf(fileName);
    if (format == "--json")
        showJson(cars);
    else if (format == "--csv")
        showCsv(cars);
    else
        showPlain(cars);
    return 0;
}

int diff(const std::string& fileA, const std::string& fileB, std::string_view format) {
    const Cars a = readCarsOf(fileA);
    const Cars b = readCarsOf(fileB);
    if (a.count() != b.count())
        throw std::runtime_error("cannot compare a car file with a table: " + (a.count() == 1 ? fileA : fileB) +
                                 " is a car file");
    const std::vector<CarDifference> differences = compareCars(a, b);
    if (format == "--json")
        diffJson(a, b, differences);
    else if (format == "--tuning")
        std::cout << tuningJson(makeTuning(a, b));
    else
        diffPlain(a, b, differences);
    return differences.empty() ? 0 : 1;
}

struct ApplyOptions {
    bool dryRun = false;
    bool reverse = false;
    bool force = false;
};

int apply(const std::string& tuningFile, const std::string& targetFile, ApplyOptions options) {
    Tuning tuning = readTuningFile(tuningFile);
    if (options.reverse) tuning = reversed(std::move(tuning));
    const AppliedTuning applied =
        onFile(targetFile, [&] { return applyTuningToFile(tuning, targetFile, options.force, options.dryRun); });
    const TuningCheck& check = applied.check;
    const std::string shownTarget = printable(targetFile);
    if (check.applied) {
        std::cout << shownTarget << ": the tuning is already applied; nothing written\n";
        return 0;
    }
    for (const Conflict& conflict : check.conflicts)
        std::cout << "car " << carIndexText(conflict.carIndex) << "  " << printable(conflict.carName) << "  "
                  << conflict.subject << ": expected " << printable(conflict.expected) << ", found "
                  << printable(conflict.found) << '\n';
    if (!check.conflicts.empty() && !options.force) {
        std::cout << shownTarget << ": " << check.conflicts.size()
                  << (check.conflicts.size() == 1 ? " conflict" : " conflicts")
                  << "; nothing written (--force writes the tuning's values anyway)\n";
        return 1;
    }
    diffPlain(applied.before, applied.after, compareCars(applied.before, applied.after));
    if (options.dryRun) {
        std::cout << shownTarget << ": dry run; nothing written\n";
        return 0;
    }
    std::cout << shownTarget << ": tuning applied";
    if (applied.after.kind == CarFileKind::gameExecutable)
        std::cout << "; the executable before it is in "
                  << printable((std::filesystem::path(targetFile).parent_path() / "vnt.bak").string());
    std::cout << '\n';
    return 0;
}

int usageError(const std::string& problem) {
    std::cerr << "vantorra-cars: " << printable(problem) << "\n\n" << usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (std::ranges::find(args, "--help") != args.end()) {
        std::cout << usage;
        return 0;
    }
    if (std::ranges::find(args, "--version") != args.end()) {
        std::cout << "vantorra-cars " VANTORRA_VERSION "\n";
        return 0;
    }
    if (args.empty()) return usageError("no command given");
    const std::string_view command = args[0];
    if (command != "show" && command != "diff" && command != "apply")
        return usageError("unknown command '" + std::string(command) + "'");

    std::vector<std::string> files;
    std::string_view format;
    ApplyOptions options;
    for (std::string_view arg : std::span(args).subspan(1)) {
        if (!arg.starts_with('-')) {
            files.emplace_back(arg);
        } else if ((command != "apply" && arg == "--json") || (command == "show" && arg == "--csv") ||
                   (command == "diff" && arg == "--tuning")) {
            if (!format.empty()) return usageError("more than one output format given");
            format = arg;
        } else if (command == "apply" && arg == "--dry-run") {
            options.dryRun = true;
        } else if (command == "apply" && arg == "--reverse") {
            options.reverse = true;
        } else if (command == "apply" && arg == "--force") {
            options.force = true;
        } else {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
    }
    const std::size_t fileCount = command == "show" ? 1 : 2;
    if (files.size() != fileCount)
        return usageError(std::string(command) + (fileCount == 1 ? " takes one file" : " takes two files"));

    try {
        const int status = command == "show"   ? show(files[0], format)
                           : command == "diff" ? diff(files[0], files[1], format)
                                               : apply(files[0], files[1], options);
        // Output cut short by a full disk must not pass for a complete listing.
        if (!std::cout.flush()) {
            std::cerr << "vantorra-cars: cannot write the output\n";
            return 2;
        }
        return status;
    } catch (const std::runtime_error& error) {
        std::cerr << "vantorra-cars: " << printable(error.what()) << '\n';
        return 2;
    }
}
