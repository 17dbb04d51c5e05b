// Any bytes as a tuning file: either refused as invalid, or read into a
// tuning that writes back to a file reading to the same tuning. Any other
// exception, a crash or a sanitizer's finding is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cardata/tuning.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cardata;
    Tuning tuning;
    try {
        tuning = parseTuning(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const InvalidTuning&) {
        return 0;
    }
    const std::string written = tuningJson(tuning);
    if (tuningJson(parseTuning(written)) != written) __builtin_trap();
    Cars target;
    checkTuning(tuning, target);
    applyTuning(tuning, target);
    return 0;
}
