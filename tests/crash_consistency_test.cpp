// Exports and saves killed part way through. vnt.exe, or the user's file, must
// afterwards hold exactly its old or its new content, and the next operation
// must work and must not take a left-over temporary file for anything.
//
// The operation runs in a forked child that is traced and hands each of its
// system calls to the tracer before carrying it out (a seccomp filter that
// returns SECCOMP_RET_TRACE: one stop per call, half of what PTRACE_SYSCALL's
// entry and exit stops would cost). A first run to the end lists the calls
// that work on files; then the operation is run again for each kill point k
// and killed with SIGKILL at the stop of file call k, so that the calls before
// it have run and call k has not. The kill points are every call within two
// of a change of phase (any file call that is not a plain read or write, and
// the first, middle and last of each run of reads and writes) and an even
// spread over the whole. The calls are the same on every run, so no timing is
// involved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

#include "cardata/car_table.h"
#include "test_support.h"

using namespace cardata;
using testsupport::Bytes;
using testsupport::bytesOf;
using testsupport::readFile;
using testsupport::sameBytes;
using testsupport::writeFile;

namespace {

namespace fs = std::filesystem;

// A file call as the child was about to make it.
struct Call {
    std::uint64_t number;
    std::uint64_t count;  // the byte count of a read or write
    bool operator==(const Call&) const = default;
};

bool isDataMove(const Call& call) { return call.number == SYS_read || call.number == SYS_write; }

// The calls that work on files. Only these are counted: how often the memory
// allocator asks for memory depends on the heap that the child inherits,
// which differs from one fork to the next (under AddressSanitizer notably).
bool isFileCall(std::uint64_t number) {
    switch (number) {
    case SYS_read:
    case SYS_write:
    case SYS_openat:
    case SYS_close:
    case SYS_lseek:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_fchmod:
    case SYS_ftruncate:
    case SYS_unlinkat:
    case SYS_renameat2:
#ifdef SYS_open
    case SYS_open:
    case SYS_creat:
    case SYS_unlink:
    case SYS_rename:
#endif
#ifdef SYS_renameat
    case SYS_renameat:
#endif
        return true;
    default:
        return false;
    }
}

bool isRename(const Call& call) {
#ifdef SYS_rename
    if (call.number == SYS_rename) return true;
#endif
#ifdef SYS_renameat
    if (call.number == SYS_renameat) return true;
#endif
    return call.number == SYS_renameat2;
}

struct TracedRun {
    pid_t pid = -1;
    std::vector<Call> calls;  // the calls that ran, in order
    bool killed = false;      // by us, at the kill point
    bool completed = false;   // ran to its end without an exception
    std::string trouble;      // what went wrong with the child or its tracing
};

constexpr std::size_t Never = SIZE_MAX;
// Exit codes of a child that could not be traced.
constexpr int noTracing = 3, noFilter = 4;

// Waits until the child has ended; false when it cannot be waited for.
bool reapEnded(pid_t pid, int& status) {
    for (;;) {
        if (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) return true;
    }
}

// Runs `operation` in a traced child and kills it at the stop of file call
// number `killAt`, counted from the child's first after tracing began.
TracedRun runTraced(const std::function<void()>& operation, std::size_t killAt) {
    TracedRun run;
    run.pid = ::fork();
    if (run.pid < 0) {
        run.trouble = "fork failed";
        return run;
    }
    if (run.pid == 0) {
        // The stop lets the parent set its options before anything is counted;
        // _exit spares the child the test program's exit handlers.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(noTracing);
        ::raise(SIGSTOP);
        // From here on every call stops once, before it is carried out.
        sock_filter traceAll = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE);
        sock_fprog filter{1, &traceAll};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            ::_exit(noFilter);
        try {
            operation();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    auto giveUp = [&](const std::string& why) {
        const int error = errno;
        ::kill(run.pid, SIGKILL);
        reapEnded(run.pid, status);
        run.trouble = why + ": " + std::strerror(error);
        return run;
    };
    while (::waitpid(run.pid, &status, 0) < 0)
        if (errno != EINTR) return giveUp("waitpid");
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) return giveUp("the child did not stop for tracing");
    // EXITKILL: the child must not outlive a test program that dies meanwhile.
    if (::ptrace(PTRACE_SETOPTIONS, run.pid, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL) != 0)
        return giveUp("PTRACE_SETOPTIONS");
    int pendingSignal = 0;
    for (;;) {
        if (::ptrace(PTRACE_CONT, run.pid, nullptr, pendingSignal) != 0) return giveUp("PTRACE_CONT");
        pendingSignal = 0;
        while (::waitpid(run.pid, &status, 0) < 0)
            if (errno != EINTR) return giveUp("waitpid");
        if (WIFEXITED(status)) {
            run.completed = WEXITSTATUS(status) == 0;
            switch (WEXITSTATUS(status)) {
            case 0:
                break;
            case noTracing:
                run.trouble = "PTRACE_TRACEME refused";
                break;
            case noFilter:
                run.trouble = "seccomp filter refused";
                break;
            default:
                run.trouble = "the child ended with status " + std::to_string(WEXITSTATUS(status));
            }
            return run;
        }
        if (WIFSIGNALED(status)) {
            run.trouble = "the child died of signal " + std::to_string(WTERMSIG(status));
            return run;
        }
        if (status >> 8 != (SIGTRAP | PTRACE_EVENT_SECCOMP << 8)) {
            pendingSignal = WSTOPSIG(status);  // not ours: deliver it
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, run.pid, sizeof info, &info) <= 0)
            return giveUp("PTRACE_GET_SYSCALL_INFO");
        if (info.op != PTRACE_SYSCALL_INFO_SECCOMP) return giveUp("not a system call stop");
        if (!isFileCall(info.seccomp.nr)) continue;
        if (run.calls.size() == killAt) {
            // A call whose stop meets SIGKILL is never carried out.
            ::kill(run.pid, SIGKILL);
            if (!reapEnded(run.pid, status)) return giveUp("waitpid");
            run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!run.killed) run.trouble = "the child was not killed at the kill point";
            return run;
        }
        Call call{info.seccomp.nr, info.seccomp.args[2]};
        if (!isDataMove(call)) call.count = 0;  // not a byte count for this call
        run.calls.push_back(call);
    }
}

std::vector<std::size_t> killPoints(const std::vector<Call>& calls) {
    const std::size_t n = calls.size();
    std::set<std::size_t> points;
    auto around = [&](std::size_t i) {
        for (std::size_t j = i >= 2 ? i - 2 : 0; j <= i + 2 && j < n; ++j) points.insert(j);
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (!isDataMove(calls[i])) {
            around(i);
            continue;
        }
        // A run of data moves: the block copies, or the one-byte writes,
        // which have a different count and so form a run of their own.
        std::size_t end = i;
        while (end + 1 < n && isDataMove(calls[end + 1]) && (calls[end + 1].count == 1) == (calls[i].count == 1)) ++end;
        around(i);
        around((i + end) / 2);
        around(end);
        i = end;
    }
    constexpr std::size_t spread = 16;
    for (std::size_t j = 0; j < spread; ++j) points.insert(j * n / spread);
    return {points.begin(), points.end()};
}

bool isPrefixOf(const Bytes& part, const Bytes& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

mode_t permissionsOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// What a killed operation had got to, as its files show it.
enum Phase { untouched, backingUp, backedUp, copying, splicing, written, replaced, phaseCount };
const char* const phaseNames[phaseCount] = {
    "nothing written yet",
    "vnt.bak partly written",
    "vnt.bak complete, no temporary file yet",
    "temporary file partly written",
    "one-byte writes under way",
    "temporary file complete, not yet renamed",
    "renamed into place",
};

struct Scenario {
    fs::path target;  // vnt.exe, or the user's file that a save replaces
    bool backsUp;     // an export: vnt.bak is written before the target
    std::function<void(const CarTable&)> operation;
    // The target's content after the operation on a target holding `old`.
    std::function<Bytes(const Bytes& old, const CarTable&)> result;
    // Sizes of the temporary file, exclusive, while the one-byte writes run.
    std::size_t spliceFrom, spliceTo;
};

constexpr mode_t targetMode = 0751;

class CrashConsistency : public testsupport::InScratchFolder {
protected:
    // The files before the operation: the target, and for an export a backup
    // of an earlier one that is no prefix of the target.
    void resetFolder(const Scenario& s) {
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        writeFile(s.target, oldTarget_);
        ASSERT_EQ(::chmod(s.target.c_str(), targetMode), 0);
        if (s.backsUp) writeFile("vnt.bak", oldBackup_);
    }

    // A hidden name of the target's own, as the library gives its temporary files.
    static bool isTemporaryOf(const std::string& name, const Scenario& s) {
        const std::string head = "." + s.target.string() + ".";
        return name.size() > head.size() + 4 && name.starts_with(head) && name.ends_with(".tmp");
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
        EXPECT_EQ(testsupport::listFolder(".").size(), s.backsUp ? 2u : 1u) << "a temporary file is left";
        // The target is renamed into place by the last rename.
        const auto lastRename = std::find_if(full.calls.rbegin(), full.calls.rend(), isRename);
        ASSERT_NE(lastRename, full.calls.rend()) << "the target is never renamed into place";
        const std::size_t renameAt = static_cast<std::size_t>(full.calls.rend() - lastRename) - 1;

        bool seen[phaseCount] = {};
        const std::vector<std::size_t> points = killPoints(full.calls);
        for (std::size_t k : points) {
            SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(full.calls.size()) +
                         ", the rename being call " + std::to_string(renameAt));
            resetFolder(s);
            const TracedRun run = runTraced(operation, k);
            ASSERT_TRUE(run.killed) << run.trouble;
            // The same calls as in the full run, or the kill points mean nothing.
            const auto [differs, was] = std::mismatch(run.calls.begin(), run.calls.end(), full.calls.begin());
            ASSERT_TRUE(differs == run.calls.end()) << "call " << differs - run.calls.begin() << " is system call "
                                                    << differs->number << ", was " << was->number;

            std::optional<Bytes> backup, temporary;
            std::string temporaryName;
            for (const std::string& name : testsupport::listFolder(".")) {
                if (name == s.target) continue;
                if (s.backsUp && name == "vnt.bak") {
                    backup = readFile(name);
                } else if (!temporary && isTemporaryOf(name, s)) {
                    temporary = readFile(name);
                    temporaryName = name;
                } else {
                    ADD_FAILURE() << "unexpected file " << name;
                }
            }
            const Bytes target = readFile(s.target);
            const bool renamed = k > renameAt;
            EXPECT_TRUE(sameBytes(target, renamed ? newTarget : oldTarget_));
            EXPECT_EQ(permissionsOf(s.target), targetMode);
            if (s.backsUp) {
                ASSERT_TRUE(backup.has_value()) << "vnt.bak is gone";
                EXPECT_TRUE(*backup == oldBackup_ || isPrefixOf(*backup, oldTarget_))
                    << "vnt.bak is neither the earlier backup nor a leading part of vnt.exe";
            }
            if (temporary) {
                EXPECT_FALSE(renamed) << "the temporary file is still there after the rename";
                EXPECT_TRUE(isPrefixOf(*temporary, newTarget)) << "the temporary file holds other bytes";
            }

            Phase phase = untouched;
            if (renamed)
                phase = replaced;
            else if (temporary && temporary->size() == newTarget.size())
                phase = written;
            else if (temporary && temporary->size() > s.spliceFrom && temporary->size() < s.spliceTo)
                phase = splicing;
            else if (temporary)
                phase = copying;
            else if (backup && *backup == oldTarget_)
                phase = backedUp;
            else if (backup && *backup != oldBackup_)
                phase = backingUp;
            seen[phase] = true;

            // The next operation, in this process, works from whatever the
            // kill left: it reads the target, never the stale temporary file,
            // and leaves nothing of its own behind.
            try {
                s.operation(second);
            } catch (const IoError& error) {
                ADD_FAILURE() << "the operation after the kill failed: " << error.what();
            }
            EXPECT_TRUE(sameBytes(readFile(s.target), s.result(target, second)));
            EXPECT_EQ(permissionsOf(s.target), targetMode);
            if (s.backsUp) {
                EXPECT_TRUE(sameBytes(readFile("vnt.bak"), target));
            }
            for (const std::string& name : testsupport::listFolder(".")) {
                if (name == s.target || (s.backsUp && name == "vnt.bak")) continue;
                if (temporary && name == temporaryName) {
                    EXPECT_TRUE(sameBytes(readFile(name), *temporary)) << "the stale temporary file was changed";
                } else {
                    ADD_FAILURE() << "the operation after the kill left " << name;
                }
            }
            if (HasFailure()) return;
        }

        // Kill points in every phase, or the checks above proved little.
        for (int phase = 0; phase < phaseCount; ++phase) {
            if (s.backsUp || (phase != backingUp && phase != backedUp)) {
                EXPECT_TRUE(seen[phase]) << "no kill point in phase \"" << phaseNames[phase] << "\" among "
                                         << points.size() << " kill points";
            }
        }
    }

    Bytes oldTarget_, oldBackup_;
};

// The executable ends a little after the table, so that blocks are copied on
// both sides of the splice.
constexpr std::size_t gameSize = CarTableEnd + 1000;

Bytes spliced(Bytes old, std::span<const std::uint8_t> bytes, std::size_t at) {
    std::copy(bytes.begin(), bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(at));
    return old;
}

TEST_F(CrashConsistency, KilledExportAllCarsLeavesTheOldOrTheNewExecutable) {
    const Scenario s{"vnt.exe",
                     true,
                     [](const CarTable& t) { exportAllCars(t); },
                     [](const Bytes& old, const CarTable& t) { return spliced(old, tableBytes(t), CarTableOffset); },
                     CarTableOffset,
                     CarTableEnd};
    killThroughout(s, testsupport::filler(gameSize, 74));
}

TEST_F(CrashConsistency, KilledExportCarLeavesTheOldOrTheNewExecutable) {
    constexpr int car = 20;
    constexpr std::size_t at = CarTableOffset + car * CarRecordSize;
    const Scenario s{"vnt.exe",
                     true,
                     [](const CarTable& t) { exportCar(t, car); },
                     [](const Bytes& old, const CarTable& t) { return spliced(old, recordBytes(t, car), at); },
                     at,
                     at + CarRecordSize};
    killThroughout(s, testsupport::filler(gameSize, 75));
}

// The old file is longer than either format, so a mix of old and new shows in
// the length too.
TEST_F(CrashConsistency, KilledSaveCarFileLeavesTheOldOrTheNewFile) {
    constexpr int car = 5;
    const Scenario s{"car.cAB",
                     false,
                     [](const CarTable& t) { saveCarFile(t, car, "car.cAB"); },
                     [](const Bytes&, const CarTable& t) { return bytesOf(recordBytes(t, car)); },
                     0,
                     CarRecordSize};
    killThroughout(s, testsupport::filler(7000, 76));
}

TEST_F(CrashConsistency, KilledSaveAllCarsFileLeavesTheOldOrTheNewFile) {
    const Scenario s{"cars.acf",
                     false,
                     [](const CarTable& t) { saveAllCarsFile(t, "cars.acf"); },
                     [](const Bytes&, const CarTable& t) { return bytesOf(t); },
                     0,
                     CarTableSize};
    killThroughout(s, testsupport::filler(7000, 77));
}

}  // namespace
