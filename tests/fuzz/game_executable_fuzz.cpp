// Any bytes as the car table of a game executable and the bytes around it:
// the executable is read, shown in every form, compared with the demo table
// and made into a tuning from the demo table that reads back, applies to the
// same bytes and is taken back again. The input is laid over the demo game's
// executable (each byte XORed in), so that inputs of mostly zeros, which the
// fuzzer makes from the seeds, are a few changed values, as players make
// them; any table is still one input. All of it stays in memory. Any
// exception, a crash or a sanitizer's finding is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cardata/any_car_file.h"
#include "cardata/car_diff.h"
#include "cardata/tuning.h"
#include "cli/output.h"

namespace {

using namespace cardata;

// The input starts this far before the table, so that it covers the bytes
// that end the part before it as well as those of the table.
constexpr std::size_t leadBytes = 128;

// The demo game's table (the car files' seed), the other side of every comparison.
const Cars& demo() {
    static const Cars cars = [] {
        // The car files' seed beside this source (compiled by its full path).
        std::ifstream file(std::filesystem::path(__FILE__).parent_path() / "seeds/car_files/demo.acf",
                           std::ios::binary);
        std::vector<std::uint8_t> bytes(CarTableSize);
        if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) std::abort();
        return carsOfBytes(bytes);
    }();
    return cars;
}

// The demo game's executable: zeros and the demo table, one page longer than the table's end.
const std::vector<std::uint8_t>& demoExecutable() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> exe(CarTableEnd + 4096);
        std::ranges::copy(tableBytes(demo().table), exe.begin() + CarTableOffset);
        return exe;
    }();
    return bytes;
}

bool sameCars(const Cars& a, const Cars& b) { return std::ranges::equal(tableBytes(a.table), tableBytes(b.table)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> exe = demoExecutable();
    // Only the bytes the input covers differ from the demo game's: a loop
    // over every byte, with the fuzzer's instrumentation, cost a fair part of a run.
    const std::size_t start = CarTableOffset - leadBytes;
    const std::size_t covered = std::min(size, exe.size() - start);
    std::memcpy(exe.data() + start, demoExecutable().data() + start, exe.size() - start);
    for (std::size_t i = 0; i < covered; ++i) exe[start + i] ^= data[i];

    const Cars cars = carsOfBytes(exe);
    if (cars.kind != CarFileKind::gameExecutable) __builtin_trap();
    std::ostringstream shown;
    cli::showPlain(shown, cars);
    cli::showJson(shown, cars);
    cli::showCsv(shown, cars);
    const std::vector<CarDifference> differences = compareCars(demo(), cars);
    cli::diffPlain(shown, demo(), cars, differences);
    cli::diffJson(shown, demo(), cars, differences);

    const Tuning tuning = parseTuning(tuningJson(makeTuning(demo(), cars)));
    if (tuning.cars.size() != differences.size()) __builtin_trap();
    const TuningCheck check = checkTuning(tuning, demo());
    if (!check.conflicts.empty() || check.applied != differences.empty()) __builtin_trap();
    Cars forward = demo();
    applyTuning(tuning, forward);
    if (!sameCars(forward, cars) || !checkTuning(tuning, forward).applied) __builtin_trap();
    Cars back = cars;
    applyTuning(reversed(tuning), back);
    if (!sameCars(back, demo())) __builtin_trap();
    return 0;
}
