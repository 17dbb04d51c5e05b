// The car data tests' own helpers, for GoogleTest, on top of the helpers
// that they share with the window tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "plain_test_support.h"

namespace testsupport {

// A scratch folder that is also the current directory for the test's length.
class InScratchFolder : public ::testing::Test {
protected:
    const fs::path& folder() const { return folder_.path(); }

private:
    TempFolder folder_;
    CurrentDirectory inside_{folder_.path()};
};

// Byte comparison that names the first difference instead of printing
// megabytes of both sides.
inline ::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (a == actual.end()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "byte " << (a - actual.begin()) << " is " << int(*a) << ", expected "
                                         << int(*e);
}

}  // namespace testsupport
