// Any bytes as a file of cars: either refused by its size, or read and
// printed in every form, and its cars made into a tuning (from a table of
// zeros) that reads back and applies to the same bytes. Any other exception,
// a crash or a sanitizer's finding is a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cardata/any_car_file.h"
#include "cardata/tuning.h"
#include "cli/output.h"

namespace {

// One file in memory for the run, rewritten with each input; read by its
// name under /proc, so that nothing is left behind however the run ends.
const std::string& scratchFile() {
    static const std::string path = [] {
        const int fd = ::memfd_create("vantorra-fuzz", 0);
        if (fd < 0) std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cardata;
    const std::string& path = scratchFile();
    if (::truncate(path.c_str(), 0) != 0) std::abort();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.flush()) std::abort();
    }
    Cars cars;
    try {
        cars = readCars(path);
    } catch (const WrongFileKind&) {
        return 0;
    }
    std::ostringstream shown;
    cli::showPlain(shown, cars);
    cli::showJson(shown, cars);
    cli::showCsv(shown, cars);

    Cars zeros;
    zeros.kind = cars.kind;
    const Tuning tuning = parseTuning(tuningJson(makeTuning(zeros, cars)));
    applyTuning(tuning, zeros);
    const std::size_t length = static_cast<std::size_t>(cars.count()) * CarRecordSize;
    if (!std::ranges::equal(tableBytes(zeros.table).first(length), tableBytes(cars.table).first(length)))
        __builtin_trap();
    return 0;
}
