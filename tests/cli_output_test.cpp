// What vantorra-cars prints, in-process: escapes for every class of byte,
// CSV cells that no spreadsheet splits or runs, and JSON that parses back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cardata/car_fields.h"
#include "cli/output.h"
#include "plain_test_support.h"

namespace {

using namespace cardata;
using namespace cli;

TEST(Printable, EscapesEveryByteThatIsNoPrintableCharacterAndTextReordering) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain ASCII ~!", "plain ASCII ~!"},
        {std::string("\0\x01\x09\x0A\x1B\x1F", 6), "\\x00\\x01\\x09\\x0A\\x1B\\x1F"},  // C0 controls
        {"\x7F", "\\x7F"},                                                             // DEL
        {"a\\b", "a\\x5Cb"},                                                           // the escape's own backslash
        {"\xC2\x80\xC2\x9F", "\\x80\\x9F"},                                            // C1 controls
        {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},                                      // no-break space, e acute
        {"\xE2\x82\xAC\xF0\x9F\x9A\x97", "\xE2\x82\xAC\xF0\x9F\x9A\x97"},              // 3 and 4 bytes
        {"\x80\xBF", "\\x80\\xBF"},                                                    // lone continuation bytes
        {"\xC0\xAF\xC1\xBF", "\\xC0\\xAF\\xC1\\xBF"},                                  // overlong 2 bytes
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},                                           // overlong 3 bytes
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                                           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                                  // beyond U+10FFFF
        {"\xF5\xFF", "\\xF5\\xFF"},                                                    // never in UTF-8
        {"\xC3", "\\xC3"},                                                             // cut short at the end
        {"\xE2\x82x", "\\xE2\\x82x"},                                                  // cut short by ASCII
        // Characters that make a terminal show the text around them in another order, or on another line.
        {"a\xE2\x80\xAEgpj.exe", "a\\u202Egpj.exe"},
        {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA", "\\u061C\\u200E\\u200F\\u202A"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x81\xA6\xE2\x81\xA9", "\\u2028\\u2029\\u2066\\u2069"},
        // Their neighbours are shown as they are: a joiner, a hyphenation point, a narrow no-break space, a
        // deprecated format character.
        {"\xE2\x80\x8D\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xAA", "\xE2\x80\x8D\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xAA"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(printable(text), shown);
    }
}

// Windows separates folders with the backslash: there a file name shows it as
// it is, and escapes all else that printable() escapes.
TEST(PrintablePath, ShowsTheSeparatorOfTheSystemAsItIs) {
    const bool windows = std::filesystem::path::preferred_separator == '\\';
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Games\\vnt.exe", windows ? "C:\\Games\\vnt.exe" : "C:\\x5CGames\\x5Cvnt.exe"},
        {"a\\\x1B[2J\xE2\x80\xAE\xFF", windows ? "a\\\\x1B[2J\\u202E\\xFF" : "a\\x5C\\x1B[2J\\u202E\\xFF"},
        {"C:/Games/\xC3\x9C", "C:/Games/\xC3\x9C"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(printablePath(text), shown);
    }
}

TEST(CsvCell, QuotesSeparatorsAndShowsFormulasAsText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Car 05", "Car 05"},
        {"", ""},
        {"a=b", "a=b"},
        {"Rapid, Turbo", "\"Rapid, Turbo\""},
        {"The \"Q\"", "\"The \"\"Q\"\"\""},
        {"a;=1+1", "\"a;=1+1\""},
        {"a\tb", "\"a\tb\""},
        {"a\rb", "\"a\rb\""},
        {"a\nb", "\"a\nb\""},
        {"=1+2", "\"'=1+2\""},
        {"+cmd", "\"'+cmd\""},
        {"-2", "\"'-2\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"=\"a\",b", "\"'=\"\"a\"\",b\""},
    };
    for (const auto& [text, cell] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(csvCell(text), cell);
    }
}

Cars allCars(const CarTable& table) {
    Cars cars;
    cars.table = table;
    return cars;
}

TEST(ShowJson, ParsesBackToEveryCarWithItsNameAndFields) {
    CarTable table = testsupport::knownTable();
    testsupport::setName(record(table, 3), "\"Q\"\\\x01\xE9");
    writeField(record(table, 4), CarField::drive, 7);
    std::ostringstream out;
    showJson(out, allCars(table));
    const std::string text = out.str();
    const nlohmann::json shown = nlohmann::json::parse(text);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(CarCount));
    for (int car = 0; car < CarCount; ++car) {
        SCOPED_TRACE(car);
        const nlohmann::json& object = shown[static_cast<std::size_t>(car)];
        EXPECT_EQ(object.at("car"), car);
        EXPECT_EQ(object.at("name"), nameText(record(table, car)));
        for (const CarFieldInfo& info : carFields) {
            const unsigned value = readField(record(table, car), info.field);
            if (info.kind == FieldKind::choice)
                EXPECT_EQ(object.at(std::string(info.key)), fieldValueText(info.field, value));
            else
                EXPECT_EQ(object.at(std::string(info.key)), value);
        }
    }
    EXPECT_EQ(shown[3].at("name"), "\"Q\"\\x5C\\x01\u00E9");
    EXPECT_EQ(shown[4].at("drive"), "7");
    // One car per line, between the lines of the brackets.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), CarCount + 2);
}

TEST(DiffPlain, LabelsLineUpPastTheWidestLabel) {
    const CarTable a = testsupport::knownTable();
    CarTable b = a;
    writeField(record(b, 2), CarField::gearsNumber, 7);
    writeField(record(b, 2), CarField::horsePower, 999);
    recordBytes(b, 2)[0] ^= 1;
    recordBytes(b, 2)[30] ^= 1;
    std::ostringstream out;
    diffPlain(out, allCars(a), allCars(b), compareCars(allCars(a), allCars(b)));
    EXPECT_EQ(out.str(),
              "car 02  Car 02\n"
              "  name area    Car 02 -> Bar 02\n"
              "  gears        5 -> 7\n"
              "  horse power  102 -> 999\n"
              "  other bytes  1 differ\n");
}

}  // namespace
