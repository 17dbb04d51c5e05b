// Any bytes as a tuning file: read by parseTuning and by the JSON library's
// parser alone to the same outcome, the same tuning or the same message;
// either refused as invalid, or read into a tuning that writes back to a file
// reading to the same tuning. Any other exception, a crash or a sanitizer's
// finding is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cardata/tuning.h"

namespace {

// The tuning as its file, or the message that refused it.
template <typename Parse>
std::string outcome(Parse parse, std::string_view json) {
    try {
        return cardata::tuningJson(parse(json));
    } catch (const cardata::InvalidTuning& problem) {
        return std::string("refused: ") + problem.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cardata;
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    if (outcome(parseTuning, json) != outcome(parseTuningByLibrary, json)) __builtin_trap();
    Tuning tuning;
    try {
        tuning = parseTuning(json);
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
