// vantorra-cars on Windows, in-process: a program holding the game without
// sharing deletion stops an apply with one line and exit status 1, and
// changes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "test_support.h"

namespace {

using WindowsCli = testsupport::InScratchFolder;

TEST_F(WindowsCli, AGameHeldWithoutDeleteSharingIsLeftAsItWas) {
    testsupport::writeGame(testsupport::knownTable());
    cardata::CarTable tuned = testsupport::knownTable();
    cardata::writeField(cardata::record(tuned, 3), cardata::CarField::horsePower, 777);
    testsupport::writeFile("tuned.exe", [&] {
        testsupport::Bytes game = testsupport::readFile("vnt.exe");
        std::ranges::copy(cardata::tableBytes(tuned), game.begin() + cardata::CarTableOffset);
        return game;
    }());
    std::ostringstream tuning;
    std::ostringstream errors;
    const std::vector<std::string_view> diff = {"diff", "--tuning", "vnt.exe", "tuned.exe"};
    ASSERT_EQ(cli::run(diff, tuning, errors), 1) << errors.str();
    const std::string tuningText = tuning.str();
    testsupport::writeFile("tuning.json", testsupport::Bytes(tuningText.begin(), tuningText.end()));
    const testsupport::Bytes old = testsupport::readFile("vnt.exe");
    const HANDLE holder = CreateFileW(L"vnt.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    std::ostringstream out;
    const std::vector<std::string_view> apply = {"apply", "tuning.json", "vnt.exe"};
    const int status = cli::run(apply, out, errors);
    CloseHandle(holder);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors.str(), "vantorra-cars: vnt.exe: Another program has the file open\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile("vnt.exe"), old));
    EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"tuned.exe", "tuning.json", "vnt.exe"}));
}

}  // namespace
