// The rules of the gear editor's number fields: any integer may be typed and
// is stored as typed; the range holds only once the field is left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace session {

struct NumberRange {
    std::int32_t minimum;
    std::int32_t maximum;
};

// Whether the player may type this text: digits, signs and the decimal
// separator only, in any order.
bool typeable(std::string_view text, std::string_view decimalSeparator);

// The text read as a signed 32-bit decimal integer, not clamped; a text that
// is no such integer (empty, a lone sign, a decimal separator, beyond 32
// bits) counts as the minimum.
std::int32_t numberValue(std::string_view text, NumberRange range);

// The text a field shows for a value: the value clamped into the range.
std::string shownText(std::int64_t value, NumberRange range);

// What the field shows once left: a number in its range stays as typed;
// anything else shows the value it stands for, clamped.
std::string settledText(std::string_view text, NumberRange range);

// The arrows and the Up and Down keys step from the value typed.
std::string steppedText(std::string_view text, int steps, NumberRange range);

}  // namespace session
