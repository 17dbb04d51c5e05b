#include <gtest/gtest.h>

#include "cardata/car_table.h"

using namespace cardata;

TEST(CarTable, StartsAsZeros) {
    CarTable table{};
    for (int car = 0; car < CarCount; ++car) EXPECT_EQ(readField(record(table, car), CarField::maxRpm), 0u);
}
