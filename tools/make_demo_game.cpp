// Writes a synthetic game folder for trying the editor out: a 2,000,000-byte
// vnt.exe with the car table at its place and a vnt_cars.all holding the same
// table. Every name and value is invented.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "cardata/car_table.h"

namespace {

using namespace cardata;

// One name per car, in record order; demoTable copies each without its terminating zero, so each
// must fit the record's name field.
constexpr const char* demoNames[CarCount] = {
    "Arvale Sprint",  "Borrin GT",      "Calder Vento",  "Dunmoor 1.6",   "Esker Rallye",  "Fennick S",
    "Galloway Tempo", "Harrow Strada",  "Istra Coupe",   "Jorvik 2000",   "Kestrel RS",    "Lumen Turbo",
    "Marlow Sport",   "Norvane 4x4",    "Orrin Berlina", "Pellam Rapido", "Quill Evo",     "Rosk Cabrio",
    "Selwyn Turbo",   "Tarrow GTi",     "Ulvik Estate",  "Vessa Compact", "Wexley Racer",  "Yarrow Spyder",
    "Zenna 1.4",      "Ashby Trophy",   "Brackel Cup",   "Corvane Mk2",   "Delling Storm", "Ettrick Ultra",
    "Fallow Duo",     "Grimsby Strike", "Halden Vortex", "Inverkip Z",
};

// A small deterministic generator, so every demo folder is the same.
struct Filler {
    // The fixed seed makes every run draw the same sequence, so every demo folder is byte for byte
    // the same.
    std::uint32_t state = 20261215;
    std::uint8_t next() {
        // A linear congruential step modulo 2^32 (unsigned arithmetic wraps); only the top byte is
        // returned, since the low bits repeat on short cycles.
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    }
    // Two bytes make a number from 0 to 65535, folded into [low, high] by the remainder: bytes 1
    // and 2 give 258, and between(3, 7) returns 3 + 258 % 5 = 6.
    int between(int low, int high) { return low + static_cast<int>(next() * 256u + next()) % (high - low + 1); }
};

CarTable demoTable(Filler& filler) {
    // Zero-initialized, so each name's bytes after its text stay zero.
    CarTable table{};
    for (int car = 0; car < CarCount; ++car) {
        CarRecord& demo = record(table, car);
        for (std::uint8_t& byte : demo.spec) byte = filler.next();
        std::memcpy(demo.name.data(), demoNames[car], std::strlen(demoNames[car]));
        writeField(demo, CarField::drive, filler.between(0, 1));
        writeField(demo, CarField::gearsNumber, filler.between(3, 7));
        writeField(demo, CarField::mass, filler.between(700, 1600));
        writeField(demo, CarField::firstGearAccelShort, filler.between(0, 255));
        writeField(demo, CarField::lastGearAccelShort, filler.between(0, 255));
        writeField(demo, CarField::firstGearAccelLong, filler.between(0, 255));
        writeField(demo, CarField::lastGearAccelLong, filler.between(0, 255));
        writeField(demo, CarField::maxRpm, filler.between(5500, 9500));
        writeField(demo, CarField::horsePower, filler.between(40, 400));
    }
    return table;
}

// Closing before checking the stream catches a write that fails only when the buffer is flushed.
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_demo_game FOLDER\n";
        return 2;
    }
    try {
        std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        Filler filler;
        std::vector<std::uint8_t> exe(2'000'000);
        // The executable's bytes are drawn first and the table's after them from the same
        // generator, so changing this order changes every table value.
        for (std::uint8_t& byte : exe) byte = filler.next();
        CarTable table = demoTable(filler);
        std::span<const std::uint8_t> tableImage = tableBytes(table);
        // The table overwrites the random bytes at its offset, so vnt.exe and vnt_cars.all hold
        // the same table.
        std::copy(tableImage.begin(), tableImage.end(), exe.begin() + CarTableOffset);
        writeFile(folder / "vnt.exe", exe);
        writeFile(folder / "vnt_cars.all", tableImage);
    } catch (const std::exception& error) {
        std::cerr << "make_demo_game: " << error.what() << '\n';
        // Failures exit with 1, a wrong argument count with 2.
        return 1;
    }
    return 0;
}
