// What only the Windows file layer does: a program holding the game decides
// whether an export may replace it, exporters take turns through the lock
// byte, names outside the ANSI code page reach the files they name, and saves
// keep what the file is: its attributes, its other names, a link to it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_table.h"
#include "cardata/io_error.h"
#include "cardata/path_text.h"
#include "cardata/temporaries.h"
#include "test_support.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::readFile;
using testsupport::sameBytes;

namespace {

namespace fs = std::filesystem;

using WindowsFiles = testsupport::InScratchFolder;

// A handle another program holds, opened with `share`.
class Holder {
public:
    Holder(const fs::path& path, DWORD share)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { CloseHandle(handle_); }
    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    Bytes readAll() const {
        Bytes bytes(CarTableEnd + 1000);
        DWORD got = 0;
        OVERLAPPED start{};
        if (!ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, &start)) return {};
        bytes.resize(got);
        return bytes;
    }

private:
    HANDLE handle_;
};

Bytes withTable(Bytes game, const CarTable& table) {
    std::ranges::copy(tableBytes(table), game.begin() + CarTableOffset);
    return game;
}

TEST_F(WindowsFiles, ProgramsHoldingTheGameDecideWhetherItIsReplaced) {
    struct Case {
        const char* what;
        DWORD share;
        bool replaced;
    };
    const Case cases[] = {
        {"read sharing only, as an editor or a viewer holds it", FILE_SHARE_READ, false},
        {"read and delete sharing, as a running program holds its image", FILE_SHARE_READ | FILE_SHARE_DELETE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
        const CarTable table = testsupport::patternedTable(60);
        testsupport::writeGame(testsupport::knownTable());
        const Bytes old = readFile("vnt.exe");
        const Holder holder("vnt.exe", c.share);
        ASSERT_TRUE(holder.isOpen());

        if (c.replaced) {
            EXPECT_EQ(exportAllCars(table, "vnt.exe"), io::WayTaken::replacedBackupRenamed);
            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), withTable(old, table)));
            EXPECT_TRUE(sameBytes(readFile("vnt.bak"), old));
        } else {
            try {
                exportAllCars(table, "vnt.exe");
                ADD_FAILURE() << "exported over a holder that does not share deletion";
            } catch (const IoError& error) {
                EXPECT_EQ(error.kind(), IoFailure::inUse);
                EXPECT_STREQ(error.what(), "Another program has the file open");
            }
            EXPECT_TRUE(sameBytes(readFile("vnt.exe"), old));
            EXPECT_FALSE(fs::exists("vnt.bak"));
        }
        // The holder keeps the bytes it opened; no temporary is left.
        EXPECT_TRUE(sameBytes(holder.readAll(), old));
        const std::vector<std::string> left =
            c.replaced ? std::vector<std::string>{"vnt.bak", "vnt.exe"} : std::vector<std::string>{"vnt.exe"};
        EXPECT_EQ(testsupport::listFolder("."), left);
    }
}

// Each export's backup is the game as the one before left it: two exporters
// at once take turns, whichever goes first.
TEST_F(WindowsFiles, TwoExportersAtOnceTakeTurns) {
    const CarTable first = testsupport::patternedTable(61);
    const CarTable second = testsupport::patternedTable(62);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
        testsupport::writeGame(testsupport::knownTable());
        const Bytes old = readFile("vnt.exe");
        std::thread other([&] { exportAllCars(second, "vnt.exe"); });
        exportAllCars(first, "vnt.exe");
        other.join();

        const Bytes game = readFile("vnt.exe");
        const Bytes backup = readFile("vnt.bak");
        const bool firstWasLast = sameBytes(game, withTable(old, first));
        EXPECT_TRUE(firstWasLast || sameBytes(game, withTable(old, second)));
        // The backup is the game the last exporter found: the other's result.
        EXPECT_TRUE(sameBytes(backup, withTable(old, firstWasLast ? second : first)));
        EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
    }
}

TEST_F(WindowsFiles, FoldersNamedOutsideTheAnsiCodePageAreReachedByTheirNames) {
    const fs::path folder = pathOfUtf8("demo-\xD0\x96\xE6\x97\xA5 \xF0\x9F\x9A\x97");
    fs::create_directory(folder);
    const testsupport::CurrentDirectory inside(folder);
    testsupport::writeGame(testsupport::knownTable());
    const Bytes old = readFile("vnt.exe");
    const CarTable table = testsupport::patternedTable(63);

    exportAllCars(table, fs::current_path() / "vnt.exe");

    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), withTable(old, table)));
    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), old));
    try {
        exportAllCars(table, fs::current_path() / "missing" / "vnt.exe");
        ADD_FAILURE() << "exported into a missing folder";
    } catch (const IoError& error) {
        EXPECT_NE(utf8Text(error.path()).find(utf8Text(folder)), std::string::npos) << utf8Text(error.path());
    }
}

// Wine's name of a file on its host, where the program runs under Wine.
std::optional<std::wstring> hostName(const fs::path& path) {
    using HostName = char* (*)(const wchar_t*);
    const auto name = reinterpret_cast<HostName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (name == nullptr) return std::nullopt;
    return pathOfUtf8(name(fs::absolute(path).c_str())).wstring();
}

// Runs a program of Wine's host, and waits until `done` holds: Wine tells a
// host program's end before it has ended. Up to a minute.
void runOnHost(std::wstring command, const std::function<bool()>& done) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int wait = 0; wait < 6000 && !done(); ++wait) Sleep(10);
    ASSERT_TRUE(done()) << "the host's program did not do its work";
}

// A symbolic link at `link` to `target`, beside it. Wine before 9 makes
// none itself (CreateSymbolicLinkW does nothing), so its host's ln makes it.
void makeSymbolicLink(const fs::path& target, const fs::path& link) {
    const std::optional<std::wstring> onHost = hostName(link);
    if (!onHost) {
        fs::create_symlink(target, link);
        return;
    }
    runOnHost(LR"(Z:\bin\ln -s )" + target.wstring() + L" " + *onHost, [&] { return fs::exists(link); });
}

// Removes the symbolic link, whose target must still be there: Wine, asked
// to remove a link of its host, removes what it leads to, and does not see a
// link whose target is gone, so its host's rm removes it.
void removeSymbolicLink(const fs::path& link) {
    const std::optional<std::wstring> onHost = hostName(link);
    if (!onHost) {
        fs::remove(link);
        return;
    }
    runOnHost(LR"(Z:\bin\rm )" + *onHost, [&] { return !fs::exists(link); });
}

// A save keeps what the file is, as on Linux: through a symbolic link its
// target is written and the link stays; a file with a second hard link is
// written in place, so both names show the new bytes; a hidden system file
// stays hidden and a system file.
TEST_F(WindowsFiles, SavesKeepWhatTheFileIs) {
    const CarTable table = testsupport::patternedTable(64);
    const Bytes saved = testsupport::bytesOf(table), longer = testsupport::filler(7000, 5);
    struct Case {
        const char* what;
        std::function<void()> make;  // around cars.acf, which holds `longer`
        const char* saveTo;
        io::WayTaken way;
        std::vector<std::string> holdingTheSave;
    };
    const Case cases[] = {
        {"a symbolic link to the file",
         [] { makeSymbolicLink("cars.acf", "link.acf"); },
         "link.acf",
         io::WayTaken::replaced,
         {"cars.acf", "link.acf"}},
        {"a file with a second hard link",
         [] { ASSERT_TRUE(CreateHardLinkW(L"second.acf", L"cars.acf", nullptr)); },
         "cars.acf",
         io::WayTaken::writtenInPlace,
         {"cars.acf", "second.acf"}},
        {"a hidden system file",
         [] { ASSERT_TRUE(SetFileAttributesW(L"cars.acf", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)); },
         "cars.acf",
         io::WayTaken::replaced,
         {"cars.acf"}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = "case" + std::to_string(number++);
        fs::create_directory(folder);
        const testsupport::CurrentDirectory inside(folder);
        testsupport::writeFile("cars.acf", longer);
        c.make();
        const DWORD attributes = GetFileAttributesW(L"cars.acf");

        EXPECT_EQ(saveAllCarsFile(table, c.saveTo), c.way);

        for (const std::string& name : c.holdingTheSave) EXPECT_TRUE(sameBytes(readFile(name), saved)) << name;
        EXPECT_EQ(GetFileAttributesW(L"cars.acf"), attributes);
        EXPECT_EQ(testsupport::listFolder(".").size(), c.holdingTheSave.size());
        if (std::string(c.saveTo) == "link.acf") removeSymbolicLink("link.acf");
    }
}

// A game with a second hard link is written in place, as on Linux, after
// vnt.bak is made a complete copy: both names show the new game.
TEST_F(WindowsFiles, AGameWithASecondNameIsWrittenInPlace) {
    testsupport::writeGame(testsupport::knownTable());
    const Bytes old = readFile("vnt.exe");
    ASSERT_TRUE(CreateHardLinkW(L"second.exe", L"vnt.exe", nullptr));
    const CarTable table = testsupport::patternedTable(65);

    EXPECT_EQ(exportAllCars(table, "vnt.exe"), io::WayTaken::writtenInPlace);

    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), withTable(old, table)));
    EXPECT_TRUE(sameBytes(readFile("second.exe"), withTable(old, table)));
    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), old));
    EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"second.exe", "vnt.bak", "vnt.exe"}));
}

// A symbolic link at vnt.bak that leads to the game is never taken for the
// game's second name: Wine refuses to rename the game over it, so the export
// is refused with nothing changed ("File access denied"), where taking it for
// one would leave vnt.bak leading to the new game, the backup lost.
TEST_F(WindowsFiles, ALinkAtTheBackupLeadingToTheGameNeverLosesTheBackup) {
    testsupport::writeGame(testsupport::knownTable());
    const Bytes old = readFile("vnt.exe");
    makeSymbolicLink("vnt.exe", "vnt.bak");
    const CarTable table = testsupport::patternedTable(66);

    try {
        exportAllCars(table, "vnt.exe");
        EXPECT_TRUE(sameBytes(readFile("vnt.exe"), withTable(old, table)));
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
        EXPECT_TRUE(sameBytes(readFile("vnt.exe"), old));
    }
    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), old));
    removeSymbolicLink("vnt.bak");
}

// A link of Wine's host at each temporary name of the game, leading to a
// file no one has written for long: taken for a leftover, removing it would
// remove what it leads to. The export passes the links by and leaves both.
TEST_F(WindowsFiles, LinksAtTheTemporariesNamesAreLeftWithWhatTheyLeadTo) {
    testsupport::writeGame(testsupport::knownTable());
    const Bytes old = readFile("vnt.exe"), kept = testsupport::filler(100, 68);
    testsupport::writeFile("kept.txt", kept);
    testsupport::ageFile("kept.txt");
    std::vector<std::string> links;
    for (int number = 0; number < io::temporariesPerName - 1; ++number) {
        links.push_back(io::temporaryName("vnt.exe", number));
        makeSymbolicLink("kept.txt", links.back());
    }
    const CarTable table = testsupport::patternedTable(69);

    EXPECT_EQ(exportAllCars(table, "vnt.exe"), io::WayTaken::replacedBackupRenamed);

    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), withTable(old, table)));
    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), old));
    EXPECT_TRUE(sameBytes(readFile("kept.txt"), kept));
    for (const std::string& link : links) removeSymbolicLink(link);
    EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"kept.txt", "vnt.bak", "vnt.exe"}));
}

// vnt.bak a second name of the game: it keeps the old game as the new one
// takes vnt.exe.
TEST_F(WindowsFiles, ABackupThatIsTheGamesSecondNameKeepsTheOldGame) {
    testsupport::writeGame(testsupport::knownTable());
    const Bytes old = readFile("vnt.exe");
    ASSERT_TRUE(CreateHardLinkW(L"vnt.bak", L"vnt.exe", nullptr));
    const CarTable table = testsupport::patternedTable(67);

    EXPECT_EQ(exportAllCars(table, "vnt.exe"), io::WayTaken::replacedBackupLinked);

    EXPECT_TRUE(sameBytes(readFile("vnt.exe"), withTable(old, table)));
    EXPECT_TRUE(sameBytes(readFile("vnt.bak"), old));
    EXPECT_EQ(testsupport::listFolder("."), (std::vector<std::string>{"vnt.bak", "vnt.exe"}));
}

}  // namespace
