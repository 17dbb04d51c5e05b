/*
 * Checks, reads and settles the text of a gear number field. typeable only filters characters
 * while the player types. numberValue, settledText and steppedText all read the text through
 * isInteger, which takes one sign and digits within 32 bits, and fall back to the range's minimum
 * for anything else. Clamping happens only in shownText.
 */
#include "session/number_field.h"

#include <algorithm>
#include <charconv>

namespace session {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One optional sign and digits only, within 32 bits.
bool isInteger(std::string_view text, std::int32_t& value) {
    const bool signed_ = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = text.substr(signed_ ? 1 : 0);
    if (digits.empty() || !std::ranges::all_of(digits, isDigit)) return false;
    // from_chars takes a minus but no plus.
    const std::string_view number = text.starts_with('+') ? digits : text;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size();
}

}  // namespace

bool typeable(std::string_view text, std::string_view decimalSeparator) {
    while (!text.empty()) {
        if (isDigit(text.front()) || text.front() == '+' || text.front() == '-')
            text.remove_prefix(1);
        else if (!decimalSeparator.empty() && text.starts_with(decimalSeparator))
            text.remove_prefix(decimalSeparator.size());
        else
            return false;
    }
    return true;
}

std::int32_t numberValue(std::string_view text, NumberRange range) {
    std::int32_t value = 0;
    return isInteger(text, value) ? value : range.minimum;
}

std::string shownText(std::int64_t value, NumberRange range) {
    return std::to_string(std::clamp<std::int64_t>(value, range.minimum, range.maximum));
}

std::string settledText(std::string_view text, NumberRange range) {
    std::int32_t value = 0;
    // In range, the text is kept as typed, so "+007" stays "+007" rather than becoming "7".
    if (isInteger(text, value) && value >= range.minimum && value <= range.maximum) return std::string(text);
    return shownText(numberValue(text, range), range);
}

std::string steppedText(std::string_view text, int steps, NumberRange range) {
    // Widened to 64 bits so that stepping past the 32-bit limits cannot overflow before the clamp;
    // with a minimum of 1, "abc" stepped up once shows "2".
    return shownText(std::int64_t{numberValue(text, range)} + steps, range);
}

}  // namespace session
