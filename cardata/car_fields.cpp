#include "cardata/car_fields.h"

#include <algorithm>

namespace cardata {

const CarFieldInfo& fieldInfo(CarField field) { return *std::ranges::find(carFields, field, &CarFieldInfo::field); }

const CarFieldInfo* fieldAt(std::size_t recordOffset) {
    const auto* found = std::ranges::find_if(carFields, [recordOffset](const CarFieldInfo& info) {
        return recordOffset >= fieldOffset(info.field) &&
               recordOffset < fieldOffset(info.field) + fieldWidth(info.field);
    });
    return found == carFields.end() ? nullptr : found;
}

std::string fieldValueText(CarField field, unsigned value) {
    if (field == CarField::drive && value <= 1) return value == 0 ? "FWD" : "4WD";
    return std::to_string(value);
}

}  // namespace cardata
