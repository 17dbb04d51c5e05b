// The nine fields of a car record: where each lies and how the programs
// present it. Every field is described here and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cardata {

// Each field's value is its record offset plus its width (1 or 2 bytes) in
// the bits above, so the field operations need nothing else to find it.
enum class CarField : std::uint16_t {
    drive = 24 | 1 << 8,
    gearsNumber = 28 | 1 << 8,
    mass = 76 | 2 << 8,
    firstGearAccelShort = 100 | 1 << 8,
    lastGearAccelShort = 104 | 1 << 8,
    firstGearAccelLong = 108 | 1 << 8,
    lastGearAccelLong = 112 | 1 << 8,
    maxRpm = 116 | 2 << 8,
    horsePower = 120 | 2 << 8,
};

constexpr std::size_t fieldOffset(CarField field) { return static_cast<std::uint16_t>(field) & 0xFF; }
constexpr std::size_t fieldWidth(CarField field) { return static_cast<std::uint16_t>(field) >> 8; }

// How a field is presented: a choice among named values (shown by name, as
// text), a number the user edits, or a number that is only shown.
enum class FieldKind { choice, number, shownOnly };

// The names of the drive's values 0 and 1.
inline constexpr std::array<std::string_view, 2> driveNames = {"FWD", "4WD"};

struct CarFieldInfo {
    CarField field;
    // The field's name in every JSON and CSV output and in tuning files.
    std::string_view key;
    // The column heading of the command line's tables.
    std::string_view label;
    // The caption of the label beside the window's control; without its
    // colon it names the field's steps in the window's undo and redo.
    std::string_view caption;
    // The values the editor's control lets the user settle on. The mass is
    // only shown, so its range is all its two bytes can hold.
    std::int32_t minimum;
    std::int32_t maximum;
    FieldKind kind;
    // A choice's value names, value 0 first; empty for the other kinds.
    std::span<const std::string_view> names;
};

// In the order the command line shows them. One row a field, laid out as a table.
// clang-format off
inline constexpr std::array<CarFieldInfo, 9> carFields = {{
    {CarField::drive,               "drive",               "drive",       "drive:",                                0, 1,     FieldKind::choice,    driveNames},
    {CarField::gearsNumber,         "gearsNumber",         "gears",       "gears number:",                         3, 7,     FieldKind::number,    {}},
    {CarField::mass,                "mass",                "mass",        "mass:",                                 0, 65535, FieldKind::shownOnly, {}},
    {CarField::horsePower,          "horsePower",          "horse power", "horse power:",                          0, 65535, FieldKind::number,    {}},
    {CarField::maxRpm,              "maxRpm",              "max RPM",     "max RPM:",                              0, 10000, FieldKind::number,    {}},
    {CarField::firstGearAccelShort, "firstGearAccelShort", "short 1st",   "1st gear acceleration (short gears):",  0, 255,   FieldKind::number,    {}},
    {CarField::lastGearAccelShort,  "lastGearAccelShort",  "short last",  "last gear acceleration (short gears):", 0, 255,   FieldKind::number,    {}},
    {CarField::firstGearAccelLong,  "firstGearAccelLong",  "long 1st",    "1st gear acceleration (long gears):",   0, 255,   FieldKind::number,    {}},
    {CarField::lastGearAccelLong,   "lastGearAccelLong",   "long last",   "last gear acceleration (long gears):",  0, 255,   FieldKind::number,    {}},
}};
// clang-format on

const CarFieldInfo& fieldInfo(CarField field);

// The largest value the field's bytes can hold: 255 or 65535.
constexpr unsigned fieldLimit(CarField field) { return (1u << (8 * fieldWidth(field))) - 1; }

// The value as the programs show it: a choice's value by its name where it
// has one ("FWD" or "4WD" for the drive), every other value as its number.
std::string fieldValueText(CarField field, unsigned value);

// The field whose bytes include this record offset, if any.
const CarFieldInfo* fieldAt(std::size_t recordOffset);

}  // namespace cardata
