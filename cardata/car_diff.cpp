/*
 * Compares two sets of cars record by record: for each car it lists the named fields whose values
 * differ, then each differing byte no field covers, keeping only cars with some difference.
 */
#include "cardata/car_diff.h"

#include "cardata/car_fields.h"

namespace cardata {

std::vector<CarDifference> compareCars(const Cars& a, const Cars& b) {
    // count is 1 for a car file and CarCount otherwise, so a car file against a table is refused,
    // while two table kinds still compare.
    if (a.count() != b.count()) throw WrongFileKind("cannot compare a car file with a table");
    std::vector<CarDifference> differences;
    for (int carIndex = 0; carIndex < a.count(); ++carIndex) {
        const CarRecord& carA = record(a.table, carIndex);
        const CarRecord& carB = record(b.table, carIndex);
        CarDifference difference = {carIndex, {}, {}};
        for (const CarFieldInfo& info : carFields)
            if (readField(carA, info.field) != readField(carB, info.field)) difference.fields.push_back(info.field);
        const std::span<const std::uint8_t> bytesA = recordBytes(a.table, carIndex);
        const std::span<const std::uint8_t> bytesB = recordBytes(b.table, carIndex);
        for (std::size_t offset = 0; offset < CarRecordSize; ++offset)
            if (bytesA[offset] != bytesB[offset] && fieldAt(offset) == nullptr) difference.otherBytes.push_back(offset);
        if (!difference.fields.empty() || !difference.otherBytes.empty()) differences.push_back(difference);
    }
    return differences;
}

}  // namespace cardata
