// The in-memory car table of Vantorra and its record layout.
//
// The game keeps its 34 cars as fixed 176-byte records inside vnt.exe. The
// editor holds exactly one copy of that table and understands nine fields of
// each record; every other byte is carried through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "cardata/car_fields.h"

namespace cardata {

inline constexpr int CarCount = 34;
inline constexpr std::size_t CarRecordSize = 176;
inline constexpr std::size_t CarNameSize = 24;
inline constexpr std::size_t CarSpecSize = 152;
inline constexpr std::size_t CarTableSize = CarCount * CarRecordSize;
inline constexpr std::size_t CarTableOffset = 1858828;
inline constexpr std::size_t CarTableEnd = CarTableOffset + CarTableSize;
static_assert(CarTableSize == 5984 && CarTableEnd == 1864812);
static_assert(CarNameSize + CarSpecSize == CarRecordSize);

struct CarRecord {
    std::array<std::uint8_t, CarNameSize> name;
    std::array<std::uint8_t, CarSpecSize> spec;
};

struct CarTable {
    std::array<CarRecord, CarCount> records;
};

static_assert(sizeof(CarRecord) == CarRecordSize && sizeof(CarTable) == CarTableSize,
              "records must be their raw bytes with no padding");

CarRecord& record(CarTable& table, int carIndex);
const CarRecord& record(const CarTable& table, int carIndex);

unsigned readField(const CarRecord& record, CarField field);
void writeField(CarRecord& record, CarField field, std::int32_t value);

void copySpec(CarTable& table, int source, int target);
void exchangeSpec(CarTable& table, int a, int b);

std::span<std::uint8_t> tableBytes(CarTable& table);
std::span<const std::uint8_t> tableBytes(const CarTable& table);
std::span<std::uint8_t> recordBytes(CarTable& table, int carIndex);
std::span<const std::uint8_t> recordBytes(const CarTable& table, int carIndex);
std::span<std::uint8_t> specBytes(CarTable& table, int carIndex);
std::span<const std::uint8_t> specBytes(const CarTable& table, int carIndex);

// The car's entry in the car list: its non-zero name bytes in order, one
// single-byte character each. A zero byte does not end the name.
std::string listText(const CarRecord& record);

}  // namespace cardata
