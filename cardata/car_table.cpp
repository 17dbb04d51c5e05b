/*
 * Gives access to the car table as records, as fields within a record and as byte spans, by
 * viewing the table's own memory as bytes. Two-byte fields lie low byte first.
 */
#include "cardata/car_table.h"

#include <algorithm>

namespace cardata {

namespace {

// The remainder of value / 256 taken from 0 to 255, as the game stores bytes.
std::uint8_t lowByte(std::int32_t value) { return static_cast<std::uint8_t>(((value % 256) + 256) % 256); }

}  // namespace

CarRecord& record(CarTable& table, int carIndex) { return table.records[static_cast<std::size_t>(carIndex)]; }
const CarRecord& record(const CarTable& table, int carIndex) {
    return table.records[static_cast<std::size_t>(carIndex)];
}

unsigned readField(const CarRecord& record, CarField field) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record) + fieldOffset(field);
    // Bytes 44 and 1 of a two-byte field read as 44 + 1 * 256 = 300.
    return fieldWidth(field) == 1 ? bytes[0] : bytes[0] + bytes[1] * 256u;
}

void writeField(CarRecord& record, CarField field, std::int32_t value) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record) + fieldOffset(field);
    // Any value is accepted; only its low byte, or its low two bytes, reach the record, so 300 in
    // a one-byte field stores 44.
    bytes[0] = lowByte(value);
    // The high byte comes from a division rounded toward zero, not from a
    // shift: -300 is stored as 212, 255.
    if (fieldWidth(field) == 2) bytes[1] = lowByte(value / 256);
}

// Only the spec moves; the target car keeps its own name.
void copySpec(CarTable& table, int source, int target) { record(table, target).spec = record(table, source).spec; }

void exchangeSpec(CarTable& table, int a, int b) { std::swap(record(table, a).spec, record(table, b).spec); }

std::span<std::uint8_t> tableBytes(CarTable& table) { return {reinterpret_cast<std::uint8_t*>(&table), CarTableSize}; }
std::span<const std::uint8_t> tableBytes(const CarTable& table) {
    return {reinterpret_cast<const std::uint8_t*>(&table), CarTableSize};
}
std::span<std::uint8_t> recordBytes(CarTable& table, int carIndex) {
    return tableBytes(table).subspan(static_cast<std::size_t>(carIndex) * CarRecordSize, CarRecordSize);
}
std::span<const std::uint8_t> recordBytes(const CarTable& table, int carIndex) {
    return tableBytes(table).subspan(static_cast<std::size_t>(carIndex) * CarRecordSize, CarRecordSize);
}
std::span<std::uint8_t> specBytes(CarTable& table, int carIndex) {
    return recordBytes(table, carIndex).subspan(CarNameSize);
}
std::span<const std::uint8_t> specBytes(const CarTable& table, int carIndex) {
    return recordBytes(table, carIndex).subspan(CarNameSize);
}

// Zero bytes are dropped wherever they lie, not only at the end, so a name with a zero inside
// joins its two parts.
std::string listText(const CarRecord& record) {
    std::string text;
    for (std::uint8_t byte : record.name)
        if (byte != 0) text += static_cast<char>(byte);
    return text;
}

}  // namespace cardata
