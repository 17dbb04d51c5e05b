// vantorra-cars: prints the cars of a game executable, an all-cars file or a
// car file, and compares two of them. It only ever reads its files.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cardata/car_table.h"
#include "cardata/file_io.h"
#include "cardata/windows1252.h"

namespace {

using namespace cardata;

constexpr std::string_view usage =
    "usage: vantorra-cars show FILE [--json|--csv]\n"
    "       vantorra-cars diff A B [--json]\n"
    "       vantorra-cars --help\n"
    "\n"
    "A file's kind is told by its size: a car file has 176 bytes, an all-cars or\n"
    "defaults file 5984, a game executable at least 1864812. Files are only read.\n"
    "\n"
    "show  prints every car: index, name, drive, gears, mass, horse power, max RPM\n"
    "      and, as short 1st to long last, the accelerations of the first and last\n"
    "      gear of the short and the long gear set (1 fast, 255 slow). Name bytes\n"
    "      that do not print, and the backslash, are shown as \\xNN.\n"
    "diff  lists car by car the fields that differ from A to B, how many other\n"
    "      spec bytes differ, and the names that differ. Exit status is\n"
    "      0 when the tables are equal, 1 when they differ, 2 on an error.\n";

struct ShownField {
    CarField field;
    std::string_view key;
    std::string_view label;
};

constexpr std::array<ShownField, 9> shownFields = {{
    {CarField::drive, "drive", "drive"},
    {CarField::gearsNumber, "gearsNumber", "gears"},
    {CarField::mass, "mass", "mass"},
    {CarField::horsePower, "horsePower", "horse power"},
    {CarField::maxRpm, "maxRpm", "max RPM"},
    {CarField::firstGearAccelShort, "firstGearAccelShort", "short 1st"},
    {CarField::lastGearAccelShort, "lastGearAccelShort", "short last"},
    {CarField::firstGearAccelLong, "firstGearAccelLong", "long 1st"},
    {CarField::lastGearAccelLong, "lastGearAccelLong", "long last"},
}};

// The cars of one file: all of a table, or the one car of a car file as car 0.
struct Cars {
    CarTable table{};
    int count = 0;
};

Cars readCars(const std::string& fileName) {
    try {
        io::File file = io::File::openReadOnly(fileName);
        const auto size = static_cast<std::size_t>(file.size());
        const bool isExecutable = size >= CarTableEnd;
        if (size != CarRecordSize && size != CarTableSize && !isExecutable)
            throw std::runtime_error(
                "not a car file (176 bytes), an all-cars file (5984 bytes) or a game "
                "executable (at least 1864812 bytes): it has " +
                std::to_string(size) + " bytes");
        Cars cars;
        cars.count = size == CarRecordSize ? 1 : CarCount;
        file.seek(isExecutable ? CarTableOffset : 0);
        const std::span<std::uint8_t> bytes =
            tableBytes(cars.table).first(static_cast<std::size_t>(cars.count) * CarRecordSize);
        if (file.read(bytes) != bytes.size()) throw IoError("Read beyond end of file");
        file.close();
        return cars;
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(fileName + ": " + error.what());
    }
}

void appendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The list text in UTF-8. The game's names are Windows-1252; a byte that is no
// printable character there, and the backslash that starts an escape, becomes
// \xNN, so the output never carries raw control bytes to a terminal.
std::string nameText(const CarRecord& car) {
    static constexpr std::string_view hexDigits = "0123456789ABCDEF";
    std::string text;
    for (char character : listText(car)) {
        const auto byte = static_cast<unsigned char>(character);
        const char32_t code = windows1252Character(byte);
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == '\\') {
            text += "\\x";
            text += hexDigits[byte >> 4];
            text += hexDigits[byte & 0xF];
        } else {
            appendUtf8(text, code);
        }
    }
    return text;
}

// Columns on a terminal: one per character, not per UTF-8 byte.
std::size_t displayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string carIndexText(int carIndex) { return (carIndex < 10 ? "0" : "") + std::to_string(carIndex); }

std::string fieldText(const CarRecord& car, CarField field) {
    const unsigned value = readField(car, field);
    if (field == CarField::drive && value <= 1) return value == 0 ? "FWD" : "4WD";
    return std::to_string(value);
}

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

std::string csvCell(std::string_view text) {
    if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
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
    for (const ShownField& shown : shownFields) row.push_back(fieldText(car, shown.field));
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
    for (const ShownField& shown : shownFields) {
        header.emplace_back(shown.label);
        alignRight.push_back(shown.field != CarField::drive);
    }
    std::vector<Row> rows = {header};
    for (int carIndex = 0; carIndex < cars.count; ++carIndex) rows.push_back(carRow(cars, carIndex));
    printAligned(rows, alignRight);
}

void showCsv(const Cars& cars) {
    std::cout << "car,name";
    for (const ShownField& shown : shownFields) std::cout << ',' << shown.key;
    std::cout << '\n';
    for (int carIndex = 0; carIndex < cars.count; ++carIndex) {
        const Row row = carRow(cars, carIndex);
        for (std::size_t column = 0; column < row.size(); ++column)
            std::cout << (column > 0 ? "," : "") << csvCell(row[column]);
        std::cout << '\n';
    }
}

void showJson(const Cars& cars) {
    std::cout << "[\n";
    for (int carIndex = 0; carIndex < cars.count; ++carIndex) {
        const CarRecord& car = record(cars.table, carIndex);
        std::cout << "  {\"car\": " << carIndex << ", \"name\": " << jsonString(nameText(car));
        for (const ShownField& shown : shownFields)
            std::cout << ", \"" << shown.key << "\": " << jsonValue(car, shown.field);
        std::cout << '}' << (carIndex + 1 < cars.count ? "," : "") << '\n';
    }
    std::cout << "]\n";
}

struct CarDifference {
    int carIndex;
    bool nameAreaDiffers;
    std::vector<CarField> fields;
    int otherSpecBytes;
};

bool belongsToField(std::size_t recordOffset) {
    return std::ranges::any_of(shownFields, [recordOffset](const ShownField& shown) {
        return recordOffset >= fieldOffset(shown.field) &&
               recordOffset < fieldOffset(shown.field) + fieldWidth(shown.field);
    });
}

std::vector<CarDifference> compare(const Cars& a, const Cars& b) {
    std::vector<CarDifference> differences;
    for (int carIndex = 0; carIndex < a.count; ++carIndex) {
        const CarRecord& carA = record(a.table, carIndex);
        const CarRecord& carB = record(b.table, carIndex);
        CarDifference difference = {carIndex, carA.name != carB.name, {}, 0};
        for (const ShownField& shown : shownFields)
            if (readField(carA, shown.field) != readField(carB, shown.field)) difference.fields.push_back(shown.field);
        const std::span<const std::uint8_t> bytesA = recordBytes(a.table, carIndex);
        const std::span<const std::uint8_t> bytesB = recordBytes(b.table, carIndex);
        for (std::size_t offset = CarNameSize; offset < CarRecordSize; ++offset)
            if (!belongsToField(offset) && bytesA[offset] != bytesB[offset]) ++difference.otherSpecBytes;
        if (difference.nameAreaDiffers || !difference.fields.empty() || difference.otherSpecBytes > 0)
            differences.push_back(difference);
    }
    return differences;
}

const ShownField& shownField(CarField field) { return *std::ranges::find(shownFields, field, &ShownField::field); }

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
        if (difference.nameAreaDiffers) printLine("name area", nameText(carA) + " -> " + nameText(carB));
        for (CarField field : difference.fields)
            printLine(shownField(field).label, fieldText(carA, field) + " -> " + fieldText(carB, field));
        if (difference.otherSpecBytes > 0)
            printLine("other bytes", std::to_string(difference.otherSpecBytes) + " differ");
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
                  << ", \"nameAreaDiffers\": " << (difference.nameAreaDiffers ? "true" : "false") << ", \"fields\": [";
        for (std::size_t f = 0; f < difference.fields.size(); ++f) {
            const CarField field = difference.fields[f];
            std::cout << (f > 0 ? ", " : "") << "{\"field\": \"" << shownField(field).key
                      << "\", \"a\": " << jsonValue(carA, field) << ", \"b\": " << jsonValue(carB, field) << '}';
        }
        std::cout << "], \"otherSpecBytes\": " << difference.otherSpecBytes << '}'
                  << (i + 1 < differences.size() ? "," : "") << '\n';
    }
    std::cout << "]\n";
}

int usageError(const std::string& problem) {
    std::cerr << "vantorra-cars: " << problem << "\n\n" << usage;
    return 2;
}

int run(std::string_view command, const std::vector<std::string>& files, std::string_view format) {
    if (command == "show") {
        const Cars cars = readCars(files[0]);
        if (format == "--json")
            showJson(cars);
        else if (format == "--csv")
            showCsv(cars);
        else
            showPlain(cars);
        return 0;
    }
    const Cars a = readCars(files[0]);
    const Cars b = readCars(files[1]);
    if (a.count != b.count)
        throw std::runtime_error("cannot compare a car file with a table: " + (a.count == 1 ? files[0] : files[1]) +
                                 " is a car file");
    const std::vector<CarDifference> differences = compare(a, b);
    if (format == "--json")
        diffJson(a, b, differences);
    else
        diffPlain(a, b, differences);
    return differences.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (std::ranges::find(args, "--help") != args.end()) {
        std::cout << usage;
        return 0;
    }
    if (args.empty()) return usageError("no command given");
    const std::string_view command = args[0];
    if (command != "show" && command != "diff") return usageError("unknown command '" + std::string(command) + "'");

    std::vector<std::string> files;
    std::string_view format;
    for (std::string_view arg : std::span(args).subspan(1)) {
        if (!arg.starts_with('-')) {
            files.emplace_back(arg);
        } else if (arg == "--json" || (arg == "--csv" && command == "show")) {
            if (!format.empty()) return usageError("more than one output format given");
            format = arg;
        } else {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
    }
    const std::size_t fileCount = command == "show" ? 1 : 2;
    if (files.size() != fileCount)
        return usageError(std::string(command) + (fileCount == 1 ? " takes one file" : " takes two files"));

    try {
        const int status = run(command, files, format);
        // Output cut short by a full disk must not pass for a complete listing.
        if (!std::cout.flush()) {
            std::cerr << "vantorra-cars: cannot write the output\n";
            return 2;
        }
        return status;
    } catch (const std::runtime_error& error) {
        std::cerr << "vantorra-cars: " << error.what() << '\n';
        return 2;
    }
}
