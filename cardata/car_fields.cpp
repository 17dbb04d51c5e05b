/*
 * Looks fields up in carFields by value or by record offset, and renders a field's value as text.
 */
#include "cardata/car_fields.h"

#include <algorithm>

namespace cardata {

const CarFieldInfo& fieldInfo(CarField field) { return *std::ranges::find(carFields, field, &CarFieldInfo::field); }

const CarFieldInfo* fieldAt(std::size_t recordOffset) {
    const auto* found = std::ranges::find_if(carFields, [recordOffset](const CarFieldInfo& info) {
        return recordOffset >= fieldOffset(info.field) &&
               recordOffset < fieldOffset(info.field) + fieldWidth(info.field);
    });
    // An offset in no field, such as 25 or any of the name area 0 to 23, gives null.
    return found == carFields.end() ? nullptr : found;
}

std::string fieldValueText(CarField field, unsigned value) {
    const std::span<const std::string_view> names = fieldInfo(field).names;
    // A drive of 1 gives "4WD"; a drive of 2, or any value of a field without names, gives its
    // number.
    if (value < names.size()) return std::string(names[value]);
    return std::to_string(value);
}

}  // namespace cardata
