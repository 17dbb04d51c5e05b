// Exports and saves killed part way through, on each of their paths: the file
// replaced by a complete new one (for an export: a new file, with the old one
// taking the name vnt.bak whether or not an earlier backup is there), and the
// file written in place (it has a second name). Afterwards the files must hold
// what the README promises for that path (vnt.bak is never the game being
// exported), and the next operation must work and leave no temporary file.
//
// The operation runs in a traced child (traced_child.h), first to the end to
// list its file calls, then once for every one of them, k, killed at file
// call k. The calls are the same on every run, so no timing is involved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cardata/car_export.h"
#include "cardata/car_files.h"
#include "cardata/car_table.h"
#include "cardata/io_error.h"
#include "cardata/temporaries.h"
#include "test_support.h"
#include "traced_child.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::bytesOf;
using testsupport::Never;
using testsupport::readFile;
using testsupport::runTraced;
using testsupport::sameBytes;
using testsupport::TracedRun;
using testsupport::writeFile;

namespace {

namespace fs = std::filesystem;

mode_t permissionsOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// What a killed operation had got to, as its files show it.
enum Phase { untouched, temporaryNamed, backedUp, partlyWritten, done, phaseCount };
const char* const phaseNames[phaseCount] = {
    "nothing changed yet",
    "a temporary name in the folder",
    "vnt.bak complete, the target not yet changed",
    "the target partly written in place",
    "the target holds its new content",
};

// The mark an export holds beside the game while it is the game's turn.
bool isTurnMark(const std::string& name) { return name == io::turnName("vnt.exe"); }

// A name the library gives a file only between linking it and renaming it.
bool isTemporary(const std::string& name) {
    return name.starts_with(".vantorra-") && name.ends_with(".tmp") && !isTurnMark(name);
}

// The temporary name that a process killed between naming and renaming
// leaves, as one that has ended a while ago left it.
void leaveStaleTemporary() {
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    int status = 0;
    ::waitpid(dead, &status, 0);
    const std::string name = ".vantorra-" + std::to_string(dead) + "-0.tmp";
    writeFile(name, testsupport::filler(100, 70));
    testsupport::ageFile(name);
}

struct Scenario {
    fs::path target;     // vnt.exe, or the user's file that a save replaces
    bool backsUp;        // an export: vnt.bak is made before the target changes
    bool earlierBackup;  // an export finds the vnt.bak of an earlier one
    bool linked;         // the target has a second name, so it is written in place
    std::function<void(const CarTable&)> operation;
    // The target's content after the operation on a target holding `old`.
    std::function<Bytes(const Bytes& old, const CarTable&)> result;
};

constexpr mode_t targetMode = 0751;
const fs::path secondName = "second-name";

// The new bytes written over the start of the old file, before it is cut to
// their length: what a save written in place can leave.
Bytes overlaid(Bytes old, const Bytes& written) {
    if (old.size() < written.size()) return written;
    std::copy(written.begin(), written.end(), old.begin());
    return old;
}

class CrashConsistency : public testsupport::InScratchFolder {
protected:
    // The files before the operation: the target (with its second name), and
    // for an export a backup of an earlier one that is no prefix of the target.
    void resetFolder(const Scenario& s) {
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        writeFile(s.target, oldTarget_);
        ASSERT_EQ(::chmod(s.target.c_str(), targetMode), 0);
        if (s.linked) fs::create_hard_link(s.target, secondName);
        if (s.earlierBackup) writeFile("vnt.bak", oldBackup_);
    }

    // The path the operation takes, by the phases that a kill can show.
    static std::vector<Phase> phasesOf(const Scenario& s) {
        if (!s.backsUp)
            return s.linked ? std::vector{untouched, partlyWritten, done}
                            : std::vector{untouched, temporaryNamed, done};
        return {untouched, temporaryNamed, backedUp, done};
    }

    void expectOnlyOurFiles(const Scenario& s, const std::string& when) {
        for (const std::string& name : testsupport::listFolder(".")) {
            const bool ours = name == s.target || (s.linked && name == secondName) || (s.backsUp && name == "vnt.bak");
            if (!ours) ADD_FAILURE() << when << " left " << name;
        }
    }

    void killThroughout(const Scenario& s, Bytes oldTarget) {
        oldTarget_ = std::move(oldTarget);
        oldBackup_ = testsupport::filler(100000, 71);
        const CarTable first = testsupport::patternedTable(72);
        const CarTable second = testsupport::patternedTable(73);
        const Bytes newTarget = s.result(oldTarget_, first);
        ASSERT_NE(newTarget, oldTarget_);
        auto operation = [&] { s.operation(first); };

        resetFolder(s);
        const TracedRun full = runTraced(operation, Never);
        ASSERT_TRUE(full.completed) << full.trouble;
        EXPECT_TRUE(sameBytes(readFile(s.target), newTarget));
        if (s.backsUp) {
            EXPECT_TRUE(sameBytes(readFile("vnt.bak"), oldTarget_));
        }
        if (s.linked) {
            EXPECT_TRUE(sameFile(s.target, secondName)) << "the second name lost the file";
        }
        expectOnlyOurFiles(s, "the operation");

        bool seen[phaseCount] = {};
        for (std::size_t k = 0; k < full.calls.size(); ++k) {
            SCOPED_TRACE("killed at file call " + std::to_string(k) + " of " + std::to_string(full.calls.size()));
            resetFolder(s);
            const TracedRun run = runTraced(operation, k);
            ASSERT_TRUE(run.killed) << run.trouble;
            // The same calls as in the full run, or the kill points mean nothing.
            const auto [differs, was] = std::mismatch(run.calls.begin(), run.calls.end(), full.calls.begin());
            ASSERT_TRUE(differs == run.calls.end()) << "call " << differs - run.calls.begin() << " is system call "
                                                    << differs->number << ", was " << was->number;

            bool temporaryNameSeen = false;
            for (const std::string& name : testsupport::listFolder(".")) {
                if (isTurnMark(name)) {
                    EXPECT_TRUE(s.backsUp) << "a save left " << name;
                    continue;
                }
                if (!isTemporary(name)) continue;
                EXPECT_FALSE(temporaryNameSeen) << "a second temporary name";
                temporaryNameSeen = true;
                const Bytes content = readFile(name);
                EXPECT_TRUE(content == oldTarget_ || content == newTarget) << name << " holds other bytes";
            }
            const Bytes target = readFile(s.target);
            const bool writtenInPart =
                s.linked && !s.backsUp && target == overlaid(oldTarget_, newTarget) && target != newTarget;
            EXPECT_TRUE(target == oldTarget_ || target == newTarget || writtenInPart)
                << "the target is neither its old nor its new content";
            EXPECT_EQ(permissionsOf(s.target), targetMode);
            if (s.linked) {
                EXPECT_TRUE(sameFile(s.target, secondName)) << "the second name lost the file";
            }
            // vnt.bak is the earlier one or the whole old executable, never
            // the game being exported, so that restoring it restores a game
            // that was there.
            std::optional<Bytes> backup;
            if (fs::exists("vnt.bak")) backup = readFile("vnt.bak");
            if (backup) {
                EXPECT_TRUE(*backup == oldBackup_ || *backup == oldTarget_)
                    << "vnt.bak is neither the earlier backup nor the whole old executable";
            }
            if (s.backsUp && target != oldTarget_) {
                EXPECT_TRUE(backup && *backup == oldTarget_) << "vnt.exe changed before its backup was complete";
            }

            Phase phase = untouched;
            if (target == newTarget)
                phase = done;
            else if (writtenInPart)
                phase = partlyWritten;
            else if (temporaryNameSeen)
                phase = temporaryNamed;
            else if (backup && *backup == oldTarget_)
                phase = backedUp;
            seen[phase] = true;

            // The next operation, in this process, works from whatever the
            // kill left and removes the temporary names of dead processes,
            // whichever way it writes, once they are old; the mark of a dead
            // export at once, since its lock would be seen here.
            for (const std::string& name : testsupport::listFolder("."))
                if (isTemporary(name)) testsupport::ageFile(name);
            leaveStaleTemporary();
            struct stat before {};
            ASSERT_EQ(::stat(s.target.c_str(), &before), 0);
            try {
                s.operation(second);
            } catch (const IoError& error) {
                ADD_FAILURE() << "the operation after the kill failed: " << error.what();
            }
            // What the kill left never decides the way: a game with no other
            // name is still replaced, never written in place (a running game
            // would see its bytes change).
            if (s.backsUp && !s.linked) {
                struct stat after {};
                ASSERT_EQ(::stat(s.target.c_str(), &after), 0);
                EXPECT_NE(after.st_ino, before.st_ino) << "the export after the kill wrote vnt.exe in place";
            }
            EXPECT_TRUE(sameBytes(readFile(s.target), s.result(target, second)));
            EXPECT_EQ(permissionsOf(s.target), targetMode);
            if (s.backsUp) {
                EXPECT_TRUE(sameBytes(readFile("vnt.bak"), target));
            }
            expectOnlyOurFiles(s, "the operation after the kill");
            if (HasFailure()) return;
        }

        // Kill points in every phase that the path goes through, and none
        // in a phase of another path. A replaced file may be named at once
        // where it takes its name, so its temporary name may not show.
        const std::vector<Phase> expected = phasesOf(s);
        for (int phase = 0; phase < phaseCount; ++phase) {
            const bool onThePath = std::find(expected.begin(), expected.end(), phase) != expected.end();
            if (phase == temporaryNamed && onThePath && !seen[phase]) continue;
            EXPECT_EQ(seen[phase], onThePath) << "phase \"" << phaseNames[phase] << "\"";
        }
    }

    Bytes oldTarget_, oldBackup_;
};

// The executable ends a little after the table, so that bytes are copied on
// both sides of the splice.
constexpr std::size_t gameSize = CarTableEnd + 1000;

Bytes spliced(Bytes old, std::span<const std::uint8_t> bytes, std::size_t at) {
    std::copy(bytes.begin(), bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(at));
    return old;
}

// How an export finds the game folder: the three ways it writes.
enum class Finds { earlierBackup, noBackup, secondName };

Scenario exportAllCarsInto(Finds finds) {
    return {"vnt.exe",
            true,
            finds != Finds::noBackup,
            finds == Finds::secondName,
            [](const CarTable& t) { exportAllCars(t, "vnt.exe"); },
            [](const Bytes& old, const CarTable& t) { return spliced(old, tableBytes(t), CarTableOffset); }};
}

Scenario exportCarInto(Finds finds) {
    constexpr int car = 20;
    return {"vnt.exe",
            true,
            finds != Finds::noBackup,
            finds == Finds::secondName,
            [](const CarTable& t) { exportCar(t, car, "vnt.exe"); },
            [](const Bytes& old, const CarTable& t) {
                return spliced(old, recordBytes(t, car), CarTableOffset + car * CarRecordSize);
            }};
}

// The old file is longer than either format, so a mix of old and new shows in
// the length too.
Scenario saveCarFileInto(bool linked) {
    constexpr int car = 5;
    return {"car.cAB",
            false,
            false,
            linked,
            [](const CarTable& t) { saveCarFile(t, car, "car.cAB"); },
            [](const Bytes&, const CarTable& t) { return bytesOf(recordBytes(t, car)); }};
}

Scenario saveAllCarsFileInto(bool linked) {
    return {"cars.acf",
            false,
            false,
            linked,
            [](const CarTable& t) { saveAllCarsFile(t, "cars.acf"); },
            [](const Bytes&, const CarTable& t) { return bytesOf(t); }};
}

TEST_F(CrashConsistency, KilledExportAllCarsOverAnEarlierBackup) {
    killThroughout(exportAllCarsInto(Finds::earlierBackup), testsupport::filler(gameSize, 74));
}

TEST_F(CrashConsistency, KilledExportAllCarsLinkingTheBackup) {
    killThroughout(exportAllCarsInto(Finds::noBackup), testsupport::filler(gameSize, 74));
}

TEST_F(CrashConsistency, KilledExportAllCarsWritingInPlace) {
    killThroughout(exportAllCarsInto(Finds::secondName), testsupport::filler(gameSize, 74));
}

TEST_F(CrashConsistency, KilledExportCarOverAnEarlierBackup) {
    killThroughout(exportCarInto(Finds::earlierBackup), testsupport::filler(gameSize, 75));
}

TEST_F(CrashConsistency, KilledExportCarLinkingTheBackup) {
    killThroughout(exportCarInto(Finds::noBackup), testsupport::filler(gameSize, 75));
}

TEST_F(CrashConsistency, KilledExportCarWritingInPlace) {
    killThroughout(exportCarInto(Finds::secondName), testsupport::filler(gameSize, 75));
}

TEST_F(CrashConsistency, KilledSaveCarFileReplacingTheFile) {
    killThroughout(saveCarFileInto(false), testsupport::filler(7000, 76));
}

TEST_F(CrashConsistency, KilledSaveCarFileWritingInPlace) {
    killThroughout(saveCarFileInto(true), testsupport::filler(7000, 76));
}

TEST_F(CrashConsistency, KilledSaveAllCarsFileReplacingTheFile) {
    killThroughout(saveAllCarsFileInto(false), testsupport::filler(7000, 77));
}

TEST_F(CrashConsistency, KilledSaveAllCarsFileWritingInPlace) {
    killThroughout(saveAllCarsFileInto(true), testsupport::filler(7000, 77));
}

}  // namespace
