// The field-by-field comparison of two tables, or of two car files.
#pragma once

#include <cstddef>
#include <vector>

#include "cardata/any_car_file.h"

namespace cardata {

struct CarDifference {
    int carIndex;
    // The named fields that differ, in the order of carFields.
    std::vector<CarField> fields;
    // Every other differing record offset in ascending order: the name area
    // (0 to 23) and the spec bytes that belong to no field.
    std::vector<std::size_t> otherBytes;

    bool nameAreaDiffers() const { return !otherBytes.empty() && otherBytes.front() < CarNameSize; }
};

// The cars that differ from a to b, in car order. A car file is compared
// only with a car file (a WrongFileKind otherwise).
std::vector<CarDifference> compareCars(const Cars& a, const Cars& b);

}  // namespace cardata
