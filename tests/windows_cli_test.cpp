// vantorra-cars on Windows, in-process: messages show file names with their
// backslashes, and a program holding the game without sharing deletion stops
// an apply with one line and exit status 1, and changes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "test_support.h"

namespace {

using WindowsCli = testsupport::InScratchFolder;

// The status and the messages of one run.
std::pair<int, std::string> errorsOf(const std::vector<std::string_view>& args) {
    std::ostringstream out;
    std::ostringstream errors;
    const int status = cli::run(args, out, errors);
    return {status, errors.str()};
}

TEST_F(WindowsCli, MessagesShowBackslashesAsTheyAreAndEscapeWhatDoesNotPrint) {
    CreateDirectoryW(L"games", nullptr);
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{"show", "games\\nothing.exe"}, "vantorra-cars: games\\nothing.exe: File not found\n"},
        {{"show", "games\\\x1B[2J.exe"}, "vantorra-cars: games\\\\x1B[2J.exe: Invalid filename\n"},
        {{"C:\\Games\\vnt.exe"}, "vantorra-cars: unknown command 'C:\\Games\\vnt.exe' (see vantorra-cars --help)\n"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(errorsOf(args), std::make_pair(2, expected));
    }
}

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
