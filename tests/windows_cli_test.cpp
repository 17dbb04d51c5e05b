// vantorra-cars on Windows, in-process: messages show file names with their
// backslashes, and a program holding the game without sharing deletion stops
// an apply with one line and exit status 1, and changes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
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

// vnt.exe, tuned.exe with one car changed, and tuning.json that makes the one the other.
void writeGameAndTuning() {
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
}

// The read-only mark is the player's: a game or a backup marked so is left as
// it is, by a dry run as by the apply, and the message tells how to clear it.
TEST_F(WindowsCli, FilesMarkedReadOnlyAreRefusedAndKept) {
    struct Case {
        const wchar_t* marked;
        bool dryRun;
        std::string message;
    };
    const std::string gameMessage = "vantorra-cars: vnt.exe: File is read-only (attrib -r clears that)\n";
    const std::string backupMessage =
        "vantorra-cars: vnt.bak: Backup is read-only, so it is kept and nothing is written (attrib -r lets a new "
        "backup replace it)\n";
    const Case cases[] = {
        {L"vnt.exe", false, gameMessage},
        {L"vnt.exe", true, gameMessage},
        {L"vnt.bak", false, backupMessage},
        {L"vnt.bak", true, backupMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(backupMessage == c.message ? "vnt.bak" : "vnt.exe");
        SCOPED_TRACE(c.dryRun ? "dry run" : "apply");
        writeGameAndTuning();
        testsupport::writeFile("vnt.bak", testsupport::Bytes{1, 2, 3});
        const testsupport::Bytes game = testsupport::readFile("vnt.exe");
        ASSERT_TRUE(SetFileAttributesW(c.marked, FILE_ATTRIBUTE_READONLY));
        std::vector<std::string_view> apply = {"apply", "tuning.json", "vnt.exe"};
        if (c.dryRun) apply.push_back("--dry-run");
        std::ostringstream out;
        std::ostringstream errors;
        EXPECT_EQ(cli::run(apply, out, errors), 2);
        SetFileAttributesW(c.marked, FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(errors.str(), c.message);
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile("vnt.exe"), game));
        EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile("vnt.bak"), testsupport::Bytes{1, 2, 3}));
        EXPECT_EQ(testsupport::listFolder("."),
                  (std::vector<std::string>{"tuned.exe", "tuning.json", "vnt.bak", "vnt.exe"}));
    }
}

// A backup the player named VNT.BAK is written over and keeps that name,
// which the message gives: under Wine, on a Linux folder, vnt.bak is not there.
TEST_F(WindowsCli, NamesTheBackupAsItsFolderSpellsIt) {
    writeGameAndTuning();
    const testsupport::Bytes game = testsupport::readFile("vnt.exe");
    testsupport::writeFile("VNT.BAK", testsupport::Bytes{1, 2, 3});
    const std::vector<std::string_view> apply = {"apply", "tuning.json", "vnt.exe"};
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(cli::run(apply, out, errors), 0) << errors.str();
    EXPECT_TRUE(out.str().ends_with("vnt.exe: tuning applied; the executable before it is in VNT.BAK\n")) << out.str();
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile("VNT.BAK"), game));
    EXPECT_EQ(testsupport::listFolder("."),
              (std::vector<std::string>{"VNT.BAK", "tuned.exe", "tuning.json", "vnt.exe"}));
}

TEST_F(WindowsCli, AFolderGivenAsTheFileIsCalledAFolder) {
    writeGameAndTuning();
    CreateDirectoryW(L"games", nullptr);
    const std::string message = "vantorra-cars: games: Is a folder, not a file\n";
    EXPECT_EQ(errorsOf({"show", "games"}), std::make_pair(2, message));
    EXPECT_EQ(errorsOf({"apply", "tuning.json", "games"}), std::make_pair(2, message));
}

// Output to a file or a pipe is the UTF-8 bytes as they are, with no CR
// added, also where a flush cuts a character in two.
TEST_F(WindowsCli, RedirectedOutputIsItsUtf8Bytes) {
    const HANDLE file = CreateFileW(L"out.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        cli::ConsoleOutput buffer(file);
        std::ostream out(&buffer);
        out << "\xC3" << std::flush
            << "\x9C"
               "bung\n"
            << std::flush << "\xE2\x9C";
    }
    CloseHandle(file);
    const std::string expected =
        "\xC3\x9C"
        "bung\n\xE2\x9C";
    EXPECT_TRUE(
        testsupport::sameBytes(testsupport::readFile("out.txt"), testsupport::Bytes(expected.begin(), expected.end())));
}

TEST_F(WindowsCli, AGameHeldWithoutDeleteSharingIsLeftAsItWas) {
    writeGameAndTuning();
    std::ostringstream errors;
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
