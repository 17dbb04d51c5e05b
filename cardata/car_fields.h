// The nine fields of a car record as the programs present them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cardata/car_table.h"

namespace cardata {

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
    // The values the editor's control lets the user settle on. The mass is
    // only shown, so its range is all its two bytes can hold.
    std::int32_t minimum;
    std::int32_t maximum;
    FieldKind kind;
    // A choice's value names, value 0 first; empty for the other kinds.
    std::span<const std::string_view> names;
};

// In the order the command line shows them.
inline constexpr std::array<CarFieldInfo, 9> carFields = {{
    {CarField::drive, "drive", "drive", 0, 1, FieldKind::choice, driveNames},
    {CarField::gearsNumber, "gearsNumber", "gears", 3, 7, FieldKind::number, {}},
    {CarField::mass, "mass", "mass", 0, 65535, FieldKind::shownOnly, {}},
    {CarField::horsePower, "horsePower", "horse power", 0, 65535, FieldKind::number, {}},
    {CarField::maxRpm, "maxRpm", "max RPM", 0, 10000, FieldKind::number, {}},
    {CarField::firstGearAccelShort, "firstGearAccelShort", "short 1st", 0, 255, FieldKind::number, {}},
    {CarField::lastGearAccelShort, "lastGearAccelShort", "short last", 0, 255, FieldKind::number, {}},
    {CarField::firstGearAccelLong, "firstGearAccelLong", "long 1st", 0, 255, FieldKind::number, {}},
    {CarField::lastGearAccelLong, "lastGearAccelLong", "long last", 0, 255, FieldKind::number, {}},
}};

const CarFieldInfo& fieldInfo(CarField field);

// The largest value the field's bytes can hold: 255 or 65535.
constexpr unsigned fieldLimit(CarField field) { return (1u << (8 * fieldWidth(field))) - 1; }

// The value as the programs show it: a choice's value by its name where it
// has one ("FWD" or "4WD" for the drive), every other value as its number.
std::string fieldValueText(CarField field, unsigned value);

// The field whose bytes include this record offset, if any.
const CarFieldInfo* fieldAt(std::size_t recordOffset);

}  // namespace cardata
