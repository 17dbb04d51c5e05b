// Any bytes as a tuning file: read into a tuning that writes back to a file
// reading to the same tuning, or refused as invalid with a message that
// names the problem in a few lines at most, however large the file. Any other
// exception, a crash or a sanitizer's finding is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cardata/tuning.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cardata;
    // A place of five levels and a problem quote short pieces of the file: far less than this.
    constexpr std::size_t longestMessage = 512;
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    Tuning tuning;
    try {
        tuning = parseTuning(json);
    } catch (const InvalidTuning& problem) {
        const std::string_view message = problem.what();
        if (message.empty() || message.size() > longestMessage) __builtin_trap();
        return 0;
    }
    const std::string written = tuningJson(tuning);
    if (tuningJson(parseTuning(written)) != written) __builtin_trap();
    Cars target;
    checkTuning(tuning, target);
    applyTuning(tuning, target);
    return 0;
}
