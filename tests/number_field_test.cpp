/*
 * Checks the number-field rules of the session code against a table of cases, each naming a rule,
 * deferring a call to typeable, numberValue, shownText, settledText or steppedText, and giving the
 * text that call must yield. Every result is turned into a string, so one parameterized test
 * compares all of them with a single EXPECT_EQ. Each case becomes its own test, named after its
 * rule, so a failure points at the rule that broke.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "session/number_field.h"

using namespace session;

namespace {

// The ranges of the gear editor's fields: gears, an acceleration, the whole
// 32 bits for the edges of the arithmetic.
constexpr NumberRange Gears{3, 7};
// A byte-sized range: the cases use it to show clamping above, such as "300" settling to "255" and
// 1 << 40 shown as "255".
constexpr NumberRange Accel{0, 255};
// The full int32 range, so that stepping "2147483647" up by one must clamp to the same value
// instead of wrapping to INT32_MIN.
constexpr NumberRange Whole{INT32_MIN, INT32_MAX};

// Turns a boolean into "yes" or "no", so boolean results compare as strings like every other case
// and a failure prints a readable word.
std::string yes(bool value) { return value ? "yes" : "no"; }
// Turns a parsed value into decimal text, so numeric results compare as strings.
std::string number(std::int32_t value) { return std::to_string(value); }

// The Arabic decimal separator, two bytes in UTF-8.
const std::string Arabic = "\xD9\xAB";

// One rule. The call is kept in a std::function and runs only inside the test body, so each case
// passes or fails on its own.
struct Case {
    const char* name;
    std::function<std::string()> actual;
    std::string expected;
};

// GoogleTest prints a parameter through this overload; without it, a failure would show the raw
// bytes of the Case, std::function included, instead of the rule's name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// clang-format off
const Case cases[] = {
    {"typeable digits and signs in any order", [] { return yes(typeable("0123456789+--+", ".")); }, "yes"},
    {"typeable nothing", [] { return yes(typeable("", ".")); }, "yes"},
    {"typeable the separator given", [] { return yes(typeable("1,5", ",")); }, "yes"},
    {"typeable not another separator", [] { return yes(typeable("1.5", ",")); }, "no"},
    {"typeable no separator when none is given", [] { return yes(typeable("1.5", "")); }, "no"},
    {"typeable not a letter", [] { return yes(typeable("12a", ".")); }, "no"},
    {"typeable not a space", [] { return yes(typeable(" 5", ".")); }, "no"},
    {"typeable a multibyte separator", [] { return yes(typeable("1" + Arabic + "5", Arabic)); }, "yes"},
    {"typeable not half a multibyte separator", [] { return yes(typeable("1\xD9", Arabic)); }, "no"},

    {"value digits", [] { return number(numberValue("300", Gears)); }, "300"},
    {"value plus sign", [] { return number(numberValue("+5", Gears)); }, "5"},
    {"value minus sign, not clamped", [] { return number(numberValue("-5", Gears)); }, "-5"},
    {"value leading zeros", [] { return number(numberValue("007", Gears)); }, "7"},
    {"value largest", [] { return number(numberValue("2147483647", Gears)); }, "2147483647"},
    {"value smallest", [] { return number(numberValue("-2147483648", Gears)); }, "-2147483648"},
    {"value beyond 32 bits is the minimum", [] { return number(numberValue("2147483648", Gears)); }, "3"},
    {"value below 32 bits is the minimum", [] { return number(numberValue("-2147483649", Gears)); }, "3"},
    {"value empty is the minimum", [] { return number(numberValue("", Gears)); }, "3"},
    {"value lone sign is the minimum", [] { return number(numberValue("-", Gears)); }, "3"},
    {"value decimal is the minimum", [] { return number(numberValue("1.5", Gears)); }, "3"},
    {"value leading space is the minimum", [] { return number(numberValue(" 5", Gears)); }, "3"},
    {"value two signs is the minimum", [] { return number(numberValue("+-5", Gears)); }, "3"},
    {"value trailing sign is the minimum", [] { return number(numberValue("5-", Gears)); }, "3"},

    {"shown clamped above", [] { return shownText(9, Gears); }, "7"},
    {"shown clamped below", [] { return shownText(1, Gears); }, "3"},
    {"shown beyond 32 bits", [] { return shownText(INT64_C(1) << 40, Accel); }, "255"},

    {"settled in range stays as typed", [] { return settledText("05", Gears); }, "05"},
    {"settled signed in range stays as typed", [] { return settledText("+5", Gears); }, "+5"},
    {"settled above range clamps", [] { return settledText("300", Accel); }, "255"},
    {"settled below range clamps", [] { return settledText("-1", Gears); }, "3"},
    {"settled empty shows the minimum", [] { return settledText("", Gears); }, "3"},
    {"settled decimal shows the minimum", [] { return settledText("1.5", Accel); }, "0"},
    {"settled beyond 32 bits shows the minimum", [] { return settledText("2147483648", Accel); }, "0"},

    {"stepped from the typed value", [] { return steppedText("05", 1, Gears); }, "6"},
    {"stepped down from beyond the range clamps", [] { return steppedText("300", -1, Accel); }, "255"},
    {"stepped up at the maximum stays", [] { return steppedText("7", 1, Gears); }, "7"},
    {"stepped down at the minimum stays", [] { return steppedText("3", -1, Gears); }, "3"},
    {"stepped several steps", [] { return steppedText("4", 10, Accel); }, "14"},
    {"stepped from empty steps from the minimum", [] { return steppedText("", 1, Gears); }, "4"},
    {"stepped past 32 bits clamps", [] { return steppedText("2147483647", 1, Whole); }, "2147483647"},
    {"stepped below 32 bits clamps", [] { return steppedText("-2147483648", -1, Whole); }, "-2147483648"},
};
// clang-format on

class NumberFieldTest : public testing::TestWithParam<Case> {};

// Runs the deferred call and compares its text with the expected text.
TEST_P(NumberFieldTest, Rule) { EXPECT_EQ(GetParam().actual(), GetParam().expected); }

// Test names may hold only letters, digits and underscores, so every other character becomes '_';
// for example, "value minus sign, not clamped" becomes "value_minus_sign__not_clamped". Names must
// stay distinct after this mapping, because GoogleTest rejects duplicate test names.
INSTANTIATE_TEST_SUITE_P(Rules, NumberFieldTest, testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    // The cast keeps std::isalnum from receiving a negative char, which is undefined behavior.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
